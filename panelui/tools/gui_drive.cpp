// gui_drive: drives a sandboxed control program's touch interface headless and looks at it.
//
//   gui_drive --root DIR [--start PROGRAM]... [SCRIPT]
//
// Under DIR it makes the touch device <DIR>/dev/input/event0 (a FIFO of evdev records) and the
// keypad board <DIR>/dev/ttyUL1 (a pseudo-terminal that answers as the board does); start it
// before panelui, or let it start programs itself with --start (each runs with
// PEMO_DEVICE_ROOT=DIR and is stopped when gui_drive ends). Steps come from SCRIPT or standard
// input, one per line ('#' starts a comment):
//
//   key NAME          a panel key pressed and released (a code 1-99 or a name: MENU, RECORD, ...)
//   turn N            the main encoder by N detents (negative: towards previous)
//   push              the main encoder's push button
//   tap X Y           a touch at display point (X, Y)
//   swipe left|right  a horizontal swipe across the middle of the display
//   wait MS           sleeps
//   disk insert|remove  a USB disk folder mounted at <DIR>/run/media/udisk-sda1, or taken away
//   snap FILE.png     the overlay (<DIR>/dev/mem at 0x60800000) as a PNG
#include <fcntl.h>
#include <linux/input.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "panelui/panel/key_names.h"
#include "panelui/tests/support/fake_keypad_board.h"
#include "platform/lvgl/testkit/png_io.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kOverlayPhys = 0x60800000;
constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kKeyEncoderPush = 73;

struct Drive {
    std::string root;
    int touch = -1;
    panel_testing::FakeKeypadBoard board;
    std::vector<pid_t> children;
};

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void put(Drive& d, uint16_t type, uint16_t code, int32_t value) {
    if (d.touch < 0) return;
    input_event ev{};
    ev.type = type;
    ev.code = code;
    ev.value = value;
    if (write(d.touch, &ev, sizeof ev) != static_cast<ssize_t>(sizeof ev))
        std::fprintf(stderr, "gui_drive: touch FIFO full or closed\n");
}

// The panel is turned against the display: raw Y along the width, raw X from the bottom edge.
void touch_at(Drive& d, int x, int y, bool down) {
    put(d, EV_ABS, ABS_MT_POSITION_X, kH - y);
    put(d, EV_ABS, ABS_MT_POSITION_Y, x);
    if (down) put(d, EV_ABS, ABS_MT_TRACKING_ID, 0);
    put(d, EV_SYN, SYN_REPORT, 0);
}

void release(Drive& d) {
    put(d, EV_ABS, ABS_MT_TRACKING_ID, -1);
    put(d, EV_SYN, SYN_REPORT, 0);
}

void tap(Drive& d, int x, int y) {
    touch_at(d, x, y, true);
    sleep_ms(150);
    release(d);
    sleep_ms(150);
}

void swipe(Drive& d, int direction) {
    const int y = kH / 2;
    int x = direction < 0 ? 1500 : 400;
    touch_at(d, x, y, true);
    for (int i = 0; i < 10; ++i) {
        sleep_ms(20);
        x += direction * 100;
        touch_at(d, x, y, false);
    }
    sleep_ms(60);
    release(d);
    sleep_ms(150);
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

void disk(Drive& d, bool insert) {
    const fs::path root(d.root);
    if (insert) {
        fs::create_directories(root / "run/media/udisk-sda1");
        write_file(root / "sys/block/sda/dev", "8:0\n");
        write_file(root / "etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw,relatime 0 0\n");
    } else {
        write_file(root / "etc/mtab", "");
        std::error_code ec;
        fs::remove_all(root / "sys/block/sda", ec);
    }
}

bool snap(const Drive& d, const std::string& out) {
    std::vector<uint32_t> px(static_cast<size_t>(kW) * kH, 0);
    const std::string mem = d.root + "/dev/mem";
    const int fd = open(mem.c_str(), O_RDONLY);
    if (fd < 0) {
        std::perror(mem.c_str());
        return false;
    }
    const ssize_t want = static_cast<ssize_t>(px.size() * 4);
    const ssize_t got = pread(fd, px.data(), static_cast<size_t>(want), kOverlayPhys);
    close(fd);
    if (got != want) std::fprintf(stderr, "gui_drive: overlay not written yet (%zd bytes)\n", got);
    return lvgl_testkit::write_png(out, px.data(), kW, kH, kW);
}

bool step(Drive& d, const std::string& line) {
    std::istringstream in(line);
    std::string what;
    if (!(in >> what) || what[0] == '#') return true;
    if (what == "key") {
        std::string name;
        in >> name;
        const int code = board_key_code(name);
        if (code < 0 || code > 255) {
            std::fprintf(stderr, "gui_drive: unknown key %s\n", name.c_str());
            return false;
        }
        d.board.key(code, 1);
        sleep_ms(120);
        d.board.key(code, 2);
        sleep_ms(120);
    } else if (what == "turn") {
        int n = 0;
        in >> n;
        d.board.encoder(0, n < 0 ? 1 : 0, static_cast<uint16_t>(std::abs(n)));
        sleep_ms(120);
    } else if (what == "push") {
        d.board.key(kKeyEncoderPush, 1);
        sleep_ms(120);
        d.board.key(kKeyEncoderPush, 2);
        sleep_ms(120);
    } else if (what == "tap") {
        int x = 0, y = 0;
        in >> x >> y;
        tap(d, x, y);
    } else if (what == "swipe") {
        std::string dir;
        in >> dir;
        swipe(d, dir == "left" ? -1 : 1);
    } else if (what == "wait") {
        int ms = 0;
        in >> ms;
        sleep_ms(ms);
    } else if (what == "disk") {
        std::string how;
        in >> how;
        disk(d, how == "insert");
    } else if (what == "snap") {
        std::string out;
        in >> out;
        if (!snap(d, out)) return false;
        std::printf("snap %s\n", out.c_str());
    } else {
        std::fprintf(stderr, "gui_drive: unknown step %s\n", what.c_str());
        return false;
    }
    std::fflush(stdout);
    return true;
}

pid_t start_program(const std::string& root, const std::string& program) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("PEMO_DEVICE_ROOT", root.c_str(), 1);
        execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        std::perror(program.c_str());
        _exit(127);
    }
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    Drive d;
    std::vector<std::string> programs;
    std::string script;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--root" && i + 1 < argc)
            d.root = argv[++i];
        else if (a == "--start" && i + 1 < argc)
            programs.push_back(argv[++i]);
        else
            script = a;
    }
    if (d.root.empty()) {
        std::fprintf(stderr, "usage: gui_drive --root DIR [--start PROGRAM]... [SCRIPT]\n");
        return 2;
    }
    const fs::path input = fs::path(d.root) / "dev/input";
    fs::create_directories(input);
    const std::string fifo = (input / "event0").string();
    if (!fs::exists(fifo) && mkfifo(fifo.c_str(), 0600) != 0) {
        std::perror(fifo.c_str());
        return 1;
    }
    // Read-write keeps the FIFO open whether or not the program has opened it yet.
    d.touch = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    std::string error;
    if (!d.board.open(d.root + "/dev/ttyUL1", &error)) {
        std::fprintf(stderr, "gui_drive: keypad board: %s\n", error.c_str());
        return 1;
    }
    d.board.start();
    for (const std::string& p : programs)
        d.children.push_back(start_program(d.root, p));

    std::ifstream file;
    if (!script.empty()) {
        file.open(script);
        if (!file) {
            std::perror(script.c_str());
            return 1;
        }
    }
    std::istream& in = script.empty() ? std::cin : file;
    int status = 0;
    std::string line;
    while (std::getline(in, line))
        if (!step(d, line)) status = 1;

    for (pid_t pid : d.children) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    d.board.stop();
    if (d.touch >= 0) close(d.touch);
    return status;
}
