// keypad_sim: a keypad board to drive a sandboxed control program by hand.
//
//   keypad_sim <device root>
//
// Makes <device root>/dev/ttyUL1 a pseudo-terminal (start it before panelui), answers every frame
// the program sends as the board does, and reads steps from standard input, one per line. A link
// another board keeps (a gui_drive, another keypad_sim) is left alone and keypad_sim ends:
//
//   press KEY | release KEY | tap KEY   KEY is a key code (1-99) or a name (TAKE, PVW-2, MENU,
//                     ...) as the key-test page shows it; the board code is sent
//   hold KEY          a long press (board state 8); release it with "release KEY"
//   fader N V         fader 1-10 at raw value V (0-1023)
//   rocker X Y        the rocker at signed X and Y (0 0 lets it go; repeat the step to hold it)
//   encoder E STEPS   encoder 0 or 1, signed steps
//   tbar V            the T-bar at position V (0-1024)
//   leds              prints the LED frames received since the last "leds": slot, mode, RGB
//   wait MS           sleeps
//   quit
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "panelui/panel/key_names.h"
#include "panelui/tests/support/fake_keypad_board.h"
#include "panelui/tools/end_on_signal.h"
#include "platform/device_root.h"
#include "platform/port_settings.h"

using panel_testing::BoardFrame;
using panel_testing::FakeKeypadBoard;

namespace {

void print_slot(int slot, int mode, int r, int g, int b) {
    std::printf("  slot %2d mode %d rgb %3d %3d %3d\n", slot, mode, r, g, b);
}

void print_led_frame(const BoardFrame& f) {
    const auto& p = f.payload;
    if (f.cmd == 0x22 && f.d0 == 0) {
        std::printf("0x22/0 (after the defaults)\n");
        return;
    }
    if (f.cmd != 0xF0 || p.empty()) return;
    if (f.d0 == 0x24 && f.d1 != 0xFF && p.size() == 6) {
        std::printf("one key, level %d:\n", p[0]);
        print_slot(f.d1, p[1], p[2], p[3], p[4]);
    } else if (f.d0 == 0x24 && f.d1 == 0xFF) {
        std::printf("all keys, level %d (slots not black):\n", p[0]);
        for (size_t s = 0; 1 + 4 * s + 4 < p.size(); ++s) {
            const size_t at = 1 + 4 * s;
            if (p[at + 1] || p[at + 2] || p[at + 3])
                print_slot(static_cast<int>(s), p[at], p[at + 1], p[at + 2], p[at + 3]);
        }
    } else if (f.d0 == 0x25 && p.size() >= 4) {
        std::printf("range %d-%d, level %d:\n", p[1], p[2], p[0]);
        for (int s = p[1]; s <= p[2]; ++s) {
            const size_t at = 3 + 4u * static_cast<size_t>(s - p[1]);
            if (at + 4 > p.size()) break;
            print_slot(s, p[at], p[at + 1], p[at + 2], p[at + 3]);
        }
    } else if (f.d0 == 0x23 && p.size() >= 3) {
        std::printf("all keys compact, level %d: mode %d colour %d\n", p[0], p[1], p[2]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // It links the code that reads the ports: a bad port setting is refused here as by every
    // program that does.
    if (!host::port_settings_usable("keypad_sim")) return 2;
    if (argc != 2) {
        std::fprintf(stderr, "usage: keypad_sim <device root>\n");
        return 2;
    }
    if (!host::device_root_usable("keypad_sim", argv[1])) return 2;
    FakeKeypadBoard board;
    // Ended by a signal (Ctrl-C, a kill, a closed terminal), it still removes the link and lock it
    // made; whichever comes first cleans up, this or main's end (`ending` goes before `board`).
    struct MainEnd {
        std::mutex mutex;
        bool done = false;
        ~MainEnd() {
            std::lock_guard<std::mutex> hold(mutex);
            done = true;
        }
    } ending;
    tools::end_on_signal([&board, &ending] {
        std::lock_guard<std::mutex> hold(ending.mutex);
        if (!ending.done) board.release();
    });
    std::string error;
    const std::string link = std::string(argv[1]) + "/dev/ttyUL1";
    if (!board.open(link, &error)) {
        std::fprintf(stderr, "keypad_sim: %s\n", error.c_str());
        return 1;
    }
    board.start();
    std::printf(
        "keypad board on %s; steps: press/release/tap/hold KEY, fader N V, rocker X Y, "
        "encoder E STEPS, tbar V, leds, wait MS, quit\n",
        link.c_str());
    std::fflush(stdout);
    size_t shown = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string step, arg;
        if (!(in >> step)) continue;
        if (step == "quit") break;
        if (step == "press" || step == "release" || step == "tap" || step == "hold") {
            in >> arg;
            const int code = board_key_code(arg);
            if (code < 0 || code > 255) {
                std::printf("unknown key %s\n", arg.c_str());
            } else if (step == "press") {
                board.key(code, 1);
            } else if (step == "release") {
                board.key(code, 2);
            } else if (step == "hold") {
                board.key(code, 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                board.key(code, 8);
            } else {
                board.key(code, 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                board.key(code, 2);
            }
        } else if (step == "fader") {
            int n = 0, v = 0;
            in >> n >> v;
            board.fader(n, v);
        } else if (step == "rocker") {
            int x = 0, y = 0;
            in >> x >> y;
            board.rocker((x > 0 ? 0x01 : 0) | (y > 0 ? 0x10 : 0), std::abs(x), std::abs(y));
        } else if (step == "encoder") {
            int e = 0, steps = 0;
            in >> e >> steps;
            board.encoder(e, steps < 0 ? 1 : 0, std::abs(steps));
        } else if (step == "tbar") {
            int v = 0;
            in >> v;
            board.tbar(v >= 1024 ? 1 : 0, v);
        } else if (step == "leds") {
            const auto frames = board.frames();
            for (; shown < frames.size(); ++shown)
                print_led_frame(frames[shown]);
        } else if (step == "wait") {
            int ms = 0;
            in >> ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        } else {
            std::printf("unknown step %s\n", step.c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}
