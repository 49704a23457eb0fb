// gui_drive: drives a sandboxed control program's touch interface headless and looks at it.
//
//   gui_drive --root DIR [--start PROGRAM]... [SCRIPT]
//   gui_drive --root DIR --serve
//
// Under DIR it makes the touch device <DIR>/dev/input/event0 (a FIFO of evdev records) and the
// keypad board <DIR>/dev/ttyUL1 (a pseudo-terminal that answers as the board does). panelui opens
// both only at its start, so they must exist first: either gui_drive starts the programs itself
// with --start (each runs with PEMO_DEVICE_ROOT=DIR, in that order, and is stopped when gui_drive
// ends), or a serving gui_drive (--serve, which scripts/run.sh starts before the appliance) keeps
// the devices for the running appliance and a later gui_drive on the same root hands it its
// steps. It never breaks a running appliance: the board link another board keeps is left alone
// and only its own is removed, --start where the appliance or the program runs is refused, and a
// started program that ends ends the script. Steps come from SCRIPT or standard input, one per
// line ('#' starts a comment); see kHelp below.
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/atomic_write.h"
#include "common/link_answer.h"
#include "common/link_udp_client.h"
#include "panelui/devices/key_leds.h"
#include "panelui/panel/key_names.h"
#include "panelui/panel/keypad.h"
#include "panelui/tests/support/fake_keypad_board.h"
#include "panelui/tools/end_on_signal.h"
#include "panelui/tools/home_look.h"
#include "panelui/tools/screen_match.h"
#include "panelui/tools/screen_times.h"
#include "platform/device_root.h"
#include "platform/host_paths.h"
#include "platform/lvgl/testkit/png_io.h"
#include "platform/port_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kOverlayPhys = 0x60800000;
constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kKeyEncoderPush = 73;
constexpr int kBoardPressed = 1;
constexpr int kBoardReleased = 2;
constexpr int kBoardLongPressed = 8;
constexpr int kHoldDefaultMs = 2000;
constexpr int kReadyDefaultMs = 120000;
// panelui sends the keypad board its LED defaults 3 s after its start-up and reads the panel keys
// from 5 s after it: the keys are read 2 s after the LED start the board sees.
constexpr auto kKeysAfterLedStart =
    std::chrono::milliseconds(kKeypadStartDelayMs - kLedStartDelayMs);
constexpr int kPollMs = 200;
constexpr int kSettleDefaultMs = 20000;
// A clock or a running timer redraws once a second: an overlay still for longer has settled.
constexpr int kSettleStillMs = 2000;
// The home step: the running times left out, the overlay still this long has drawn a MENU; from
// the deepest screen, MENU reaches the home screen in five presses, and three more go round its
// menu (closed, first page, second page).
constexpr int kHomeStillMs = 1000;
constexpr int kHomeMostPresses = 8;
constexpr int kHomeDefaultMs = 60000;

constexpr const char* kHelp =
    "usage: gui_drive --root DIR [--start PROGRAM]... [SCRIPT]\n"
    "       gui_drive --root DIR --serve\n"
    "Runs the steps of SCRIPT or standard input against the control program of DIR. When a\n"
    "serving gui_drive runs on DIR (scripts/run.sh starts one), the steps go to it and drive the\n"
    "running appliance's control program. Otherwise gui_drive makes the touch FIFO\n"
    "DIR/dev/input/event0 and the keypad board DIR/dev/ttyUL1 (a pty) itself and starts the\n"
    "--start programs with PEMO_DEVICE_ROOT=DIR (stopped when it ends; one that ends by itself\n"
    "ends the script, exit status 1). panelui opens the touch device and the board only at its\n"
    "start: they must exist before it starts. A device link another gui_drive or keypad_sim made\n"
    "is left alone (gui_drive then stops), and gui_drive removes only the link it made. --start\n"
    "on a root where the appliance of scripts/run.sh runs (or a program to start runs already)\n"
    "is refused with exit status 2: give the script a root and PEMO_PORT_BASE of its own.\n"
    "--serve makes both devices and keeps them, taking the steps of later gui_drive runs on DIR,\n"
    "until it is stopped.\n"
    "A failed step ends the script: it says why and which step on standard error, the steps\n"
    "after it are not run and gui_drive exits 1.\n"
    "Steps:\n"
    "  ready [MS]         waits until panelui is ready for keys and touch: it answers on its\n"
    "                     remote port (1000, PEMO_PORT_1000), the overlay has been drawn and its\n"
    "                     keys are read (2 s after its LED start at the board, 5 s after its\n"
    "                     start-up); fails after MS (120000)\n"
    "  key NAME           a panel key pressed and released (a code 1-99 or a name below)\n"
    "  hold NAME [MS]     a long press: pressed, held MS (2000), reported long-pressed, released\n"
    "                     (hold MENU locks or unlocks the keypad)\n"
    "  turn N             one turn report of the main encoder, N detents (negative: towards\n"
    "                     previous): most screens move the focus one item per report whatever\n"
    "                     N; the chroma key and audio mixer screens, the audio effect page and\n"
    "                     an IP address digit being edited take the N detents. A report sent\n"
    "                     before the program took the last replaces it (follow each by changed)\n"
    "  push               the main encoder's push button\n"
    "  taps N PRESS GAP NAME...  N taps of the keys NAME... in turn: each pressed for PRESS ms,\n"
    "                     a tap every GAP ms (GAP at least PRESS), e.g. taps 300 20 250 PVW-1 "
    "PVW-2\n"
    "  fader N V          fader N (1-10) moved to the raw value V (0-1024)\n"
    "  tbar V             the T-bar moved to position V (0-1024)\n"
    "  tap X Y            a touch at display point (X, Y), 0-1919 and 0-1079\n"
    "  swipe left|right   a horizontal swipe across the middle of the display\n"
    "  drag X Y DY        a finger put down at (X, Y), moved DY pixels up (negative) or down\n"
    "                     in ten steps and lifted: it scrolls the list under it\n"
    "  wait MS            sleeps\n"
    "  settle [MS]        waits until the overlay stays unchanged for 2 s (a search or a load has\n"
    "                     drawn its result and nothing animates); fails after MS (20000), as it\n"
    "                     always does while a clock, a running timer or an animation is shown.\n"
    "                     The parts that move by themselves are left out while their panel\n"
    "                     shows, here and in changed, drawn and home: the home screen's REC and\n"
    "                     ON AIR tiles (blinking, their times running), every spinner, the Record\n"
    "                     panel's running time, the cloud code's countdown, the reset's and the\n"
    "                     download's progress\n"
    "  changed [MS]       waits until the overlay differs from how it was before the last key,\n"
    "                     hold, turn, push, tap, swipe or drag (the program has taken it and drawn "
    "its\n"
    "                     effect, however busy it is), then settles; fails after MS (20000)\n"
    "  drawn [MS]         as changed without the settling: for a screen that animates (the\n"
    "                     update panel's spinner)\n"
    "  disk insert|remove a USB disk folder mounted at DIR/run/media/udisk-sda1, or taken away\n"
    "  home [MS]          brings the home screen with its menu on the first page (INPUT, OUTPUT,\n"
    "                     AUDIO, VIEW, EFFECT, PTZ) from whatever shows: MENU until it shows;\n"
    "                     the moving parts may move meanwhile; fails after MS (60000)\n"
    "  shows SCREEN [MS]  waits until the overlay shows SCREEN (home, output, chroma_key, ...: "
    "the\n"
    "                     screen built headless that it is nearest to); fails after MS (20000)\n"
    "                     naming the screen it shows instead\n"
    "  snap FILE.png      the overlay (DIR/dev/mem at 0x60800000) as a PNG\n"
    "  times FILE.png     prints the REC and ON AIR running times a snap of the home screen shows\n"
    "                     (\"times REC 000:01:02 ON AIR 000:00:58\"; \"?\" for a hidden one)\n"
    "A step that cannot be done says why on standard error; the script stops there and exits 1.\n"
    "A bad port setting (PEMO_PORT_BASE, PEMO_PORT_<n>) is refused with exit status 2.\n";

// The help with the key names, as the key test page shows them.
std::string help_text() {
    std::string text = kHelp;
    text += "Key names (key and hold also take the key codes 1-99):\n";
    std::string line = " ";
    for (int code = 1; code < 100; ++code) {
        const char* name = key_name(code);
        if (!name) continue;
        if (line.size() + 1 + std::strlen(name) > 98) {
            text += line + "\n";
            line = " ";
        }
        line += std::string(" ") + name;
    }
    return text + line + "\n";
}

using Clock = std::chrono::steady_clock;

// The latest LED start the board saw and the process that had the board open then: a restarted
// panelui makes its own LED start before its keys are read.
struct LedStart {
    Clock::time_point at;
    int pid = 0;
};

// A program --start started: its name, and once it has ended, how.
struct Child {
    std::string name;
    pid_t pid = 0;
    bool ended = false;
};

struct Drive {
    std::string root;
    int touch = -1;
    // Before the board: its reader thread, which notes the LED start, ends before they go.
    std::mutex led_mutex;
    LedStart led_start;
    panel_testing::FakeKeypadBoard board;
    // Taken by whoever waits for the children: the end on a signal stops them from its own thread.
    std::mutex children_mutex;
    std::vector<Child> children;
    // A started program has ended: the script ends with it.
    bool program_ended = false;
    // The overlay as it was before the last input step, for a "changed" step.
    std::vector<uint32_t> before_input;
    // Built headless on first use: the home screen's menu and indicator tiles, every screen.
    std::unique_ptr<HomeLook> home;
    std::vector<ScreenLook> screens;
    std::unique_ptr<std::vector<MovingPart>> moving;
};

const HomeLook& home_look(Drive& d) {
    if (!d.home) d.home = std::make_unique<HomeLook>(screen_home_look());
    return *d.home;
}

const std::vector<MovingPart>& moving_parts(Drive& d) {
    if (!d.moving)
        d.moving = std::make_unique<std::vector<MovingPart>>(screen_moving_parts_build());
    return *d.moving;
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// True once a program gui_drive started has ended (said once, with how): nothing the steps wait
// for can come any more.
bool program_ended(Drive& d) {
    std::lock_guard<std::mutex> hold(d.children_mutex);
    for (Child& c : d.children) {
        int status = 0;
        if (c.ended || waitpid(c.pid, &status, WNOHANG) != c.pid) continue;
        c.ended = true;
        d.program_ended = true;
        if (WIFEXITED(status))
            std::fprintf(stderr, "gui_drive: %s (pid %d) ended with exit status %d\n",
                         c.name.c_str(), static_cast<int>(c.pid), WEXITSTATUS(status));
        else
            std::fprintf(stderr, "gui_drive: %s (pid %d) was ended by signal %d (%s)\n",
                         c.name.c_str(), static_cast<int>(c.pid), WTERMSIG(status),
                         strsignal(WTERMSIG(status)));
    }
    return d.program_ended;
}

// As the supervisor stops them: the engine closes its outputs on SIGTERM, and one still running
// this long after is killed.
constexpr auto kStopGrace = std::chrono::seconds(10);

// Stops the started programs that still run, however gui_drive ends: SIGTERM to each, then
// SIGKILL to one still running after kStopGrace; each is waited for.
void stop_children(Drive& d) {
    std::lock_guard<std::mutex> hold(d.children_mutex);
    for (const Child& c : d.children)
        if (!c.ended) kill(c.pid, SIGTERM);
    const Clock::time_point deadline = Clock::now() + kStopGrace;
    for (Child& c : d.children) {
        while (!c.ended) {
            const pid_t reaped = waitpid(c.pid, nullptr, WNOHANG);
            if (reaped == c.pid || (reaped < 0 && errno != EINTR)) {
                c.ended = true;
            } else if (Clock::now() > deadline) {
                kill(c.pid, SIGKILL);
                waitpid(c.pid, nullptr, 0);
                c.ended = true;
            } else {
                sleep_ms(20);
            }
        }
    }
}

// A wait is over: its deadline has passed, or a started program has ended (said already).
bool wait_over(Drive& d, Clock::time_point deadline) {
    return program_ended(d) || Clock::now() > deadline;
}

// One touch record; false (said once per step) when the FIFO is full or gone: the program did not
// get the touch.
bool put(Drive& d, uint16_t type, uint16_t code, int32_t value) {
    input_event ev{};
    ev.type = type;
    ev.code = code;
    ev.value = value;
    if (d.touch >= 0 && write(d.touch, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev))
        return true;
    std::fprintf(stderr, "gui_drive: the touch FIFO is full or closed: the touch was not given\n");
    return false;
}

// The panel is turned against the display: raw Y along the width, raw X from the bottom edge.
bool touch_at(Drive& d, int x, int y, bool down) {
    return put(d, EV_ABS, ABS_MT_POSITION_X, kH - y) && put(d, EV_ABS, ABS_MT_POSITION_Y, x) &&
           (!down || put(d, EV_ABS, ABS_MT_TRACKING_ID, 0)) && put(d, EV_SYN, SYN_REPORT, 0);
}

bool release(Drive& d) {
    const bool done = put(d, EV_ABS, ABS_MT_TRACKING_ID, -1) && put(d, EV_SYN, SYN_REPORT, 0);
    sleep_ms(150);
    return done;
}

bool tap(Drive& d, int x, int y) {
    if (!touch_at(d, x, y, true)) return false;
    sleep_ms(150);
    return release(d);
}

// A finger put down at (x, y), moved by (dx, dy) in ten steps and lifted: a drag or a swipe.
bool stroke(Drive& d, int x, int y, int dx, int dy) {
    if (!touch_at(d, x, y, true)) return false;
    for (int i = 1; i <= 10; ++i) {
        sleep_ms(20);
        if (!touch_at(d, x + dx * i / 10, y + dy * i / 10, false)) return false;
    }
    sleep_ms(60);
    return release(d);
}

bool swipe(Drive& d, int direction) {
    return stroke(d, direction < 0 ? 1500 : 400, kH / 2, direction * 1000, 0);
}

bool write_file(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path);
    out << text;
    out.close();
    if (out) return true;
    std::fprintf(stderr, "gui_drive: disk: cannot write %s\n", path.c_str());
    return false;
}

bool disk(Drive& d, bool insert) {
    const fs::path root(d.root);
    std::error_code ec;
    if (insert) {
        fs::create_directories(root / "run/media/udisk-sda1", ec);
        if (ec) {
            std::fprintf(stderr, "gui_drive: disk: cannot make %s: %s\n",
                         (root / "run/media/udisk-sda1").c_str(), ec.message().c_str());
            return false;
        }
        return write_file(root / "sys/block/sda/dev", "8:0\n") &&
               write_file(root / "etc/mtab",
                          "/dev/sda1 /run/media/udisk-sda1 vfat rw,relatime 0 0\n");
    }
    if (!write_file(root / "etc/mtab", "")) return false;
    fs::remove_all(root / "sys/block/sda", ec);
    if (!ec) return true;
    std::fprintf(stderr, "gui_drive: disk: cannot remove %s: %s\n",
                 (root / "sys/block/sda").c_str(), ec.message().c_str());
    return false;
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
    if (got != want) {
        std::fprintf(stderr, "gui_drive: snap: the overlay is not written yet (%zd of %zd bytes)\n",
                     got, want);
        return false;
    }
    errno = 0;
    if (lvgl_testkit::write_png(out, px.data(), kW, kH, kW)) return true;
    const int error = errno;
    std::fprintf(stderr, "gui_drive: snap: cannot write %s: %s\n", out.c_str(),
                 error ? std::strerror(error) : "the PNG could not be written");
    return false;
}

// The next word as a number, or `fallback` when there is none (-1 when it is not a number).
int optional_number(std::istringstream& in, int fallback) {
    std::string word;
    if (!(in >> word)) return fallback;
    char* end = nullptr;
    const long n = std::strtol(word.c_str(), &end, 10);
    return (*end == '\0' && n >= 0 && n <= 3600000) ? static_cast<int>(n) : -1;
}

// The next word as a whole number; false (with `*n` untouched) when there is none or it is not one.
bool next_number(std::istringstream& in, long* n) {
    std::string word;
    if (!(in >> word)) return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE) return false;
    *n = value;
    return true;
}

// The whole overlay as the program last drew it (zeros where it has not written yet), read into
// `px`. The waits poll it several times a second: a picture is 8 MB, so they keep their buffers
// instead of allocating (and the kernel clearing) a new one at each look.
void overlay_read_into(const Drive& d, std::vector<uint32_t>& px) {
    px.resize(static_cast<size_t>(kW) * kH);
    const int fd = open((d.root + "/dev/mem").c_str(), O_RDONLY);
    const ssize_t got = fd < 0 ? -1 : pread(fd, px.data(), px.size() * 4, kOverlayPhys);
    if (fd >= 0) close(fd);
    const size_t whole = got > 0 ? static_cast<size_t>(got) / 4 : 0;
    std::fill(px.begin() + static_cast<std::ptrdiff_t>(whole), px.end(), 0u);
}

std::vector<uint32_t> overlay_read(const Drive& d) {
    std::vector<uint32_t> px;
    overlay_read_into(d, px);
    return px;
}

// The smallest rectangle holding every pixel that differs between `a` and `b` outside the boxes
// `left_out`, grown into `box`.
struct ChangedBox {
    int x1 = kW, y1 = kH, x2 = -1, y2 = -1;
};
bool overlay_differs(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                     const std::vector<ScreenBox>& left_out, ChangedBox* box) {
    bool differs = false;
    for (int y = 0; y < kH; ++y) {
        const size_t row = static_cast<size_t>(y) * kW;
        if (std::memcmp(&a[row], &b[row], kW * 4) == 0) continue;
        for (int x = 0; x < kW; ++x) {
            if (a[row + x] == b[row + x]) continue;
            const bool inside =
                std::any_of(left_out.begin(), left_out.end(), [&](const ScreenBox& o) {
                    return x >= o.x && x < o.x + o.w && y >= o.y && y < o.y + o.h;
                });
            if (inside) continue;
            box->x1 = std::min(box->x1, x);
            box->x2 = std::max(box->x2, x);
            box->y1 = std::min(box->y1, y);
            box->y2 = std::max(box->y2, y);
            differs = true;
        }
    }
    return differs;
}

// What the stillness waits compare with, built before a wait's time starts.
void looks_build(Drive& d) {
    home_look(d);
    moving_parts(d);
}

// True when the program drew something between `a` and `b`. The parts of a screen that change
// by themselves (the home screen's REC and ON AIR tiles, which blink while an output is busy and
// whose times run; a spinner; the Record panel's running time; a countdown; a progress) are left
// out while both pictures show their panel, so a wait for stillness ends on every screen also
// while they move.
bool overlay_moved(Drive& d, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                   ChangedBox* box) {
    // Most looks of a wait find the same picture: nothing to tell apart then.
    if (a == b) return false;
    return overlay_differs(a, b, screen_moving_left_out(moving_parts(d), home_look(d), a, b), box);
}

// The overlay once it has stayed unchanged for `still_ms`, the indicator tiles left out; empty
// when it still changes at `deadline`, with where it changed in `changed` and how often in
// `changes`.
std::vector<uint32_t> still_overlay(Drive& d, int still_ms, Clock::time_point deadline,
                                    ChangedBox* changed, int* changes) {
    looks_build(d);  // before the first picture: building takes a while
    std::vector<uint32_t> last = overlay_read(d);
    std::vector<uint32_t> now;
    auto still_since = Clock::now();
    while (Clock::now() - still_since < std::chrono::milliseconds(still_ms)) {
        if (wait_over(d, deadline)) return {};
        sleep_ms(kPollMs / 2);
        overlay_read_into(d, now);
        if (overlay_moved(d, last, now, changed)) {
            ++*changes;
            still_since = Clock::now();
        }
        last.swap(now);
    }
    return last;
}

// Waits until the overlay has not changed for kSettleStillMs; false after `limit_ms`, naming
// where it still changes.
bool settle(Drive& d, int limit_ms) {
    if (limit_ms < 0) {
        std::fprintf(stderr, "gui_drive: settle takes a time in ms (0-3600000)\n");
        return false;
    }
    looks_build(d);
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    ChangedBox changed;
    int changes = 0;
    if (!still_overlay(d, kSettleStillMs, deadline, &changed, &changes).empty()) return true;
    if (d.program_ended) return false;
    std::fprintf(stderr,
                 "gui_drive: settle: the overlay still changes after %d ms (%d changes, within "
                 "(%d, %d)-(%d, %d)): a clock, a running timer or an animation on the screen "
                 "never lets it settle\n",
                 limit_ms, changes, changed.x1, changed.y1, changed.x2, changed.y2);
    return false;
}

// Waits until the overlay differs from `before` (an input was taken and drawn), then, unless the
// screen animates (`then_settle` false), until it settles; false after `limit_ms`.
bool changed(Drive& d, const std::vector<uint32_t>& before, int limit_ms, bool then_settle) {
    const char* what = then_settle ? "changed" : "drawn";
    if (limit_ms < 0) {
        std::fprintf(stderr, "gui_drive: %s takes a time in ms (0-3600000)\n", what);
        return false;
    }
    if (before.empty()) {
        std::fprintf(stderr,
                     "gui_drive: %s: no key, hold, turn, push, tap, swipe or drag before it\n",
                     what);
        return false;
    }
    // Read before the looks are built (which takes a while): a change that comes and goes (a
    // tip) is seen.
    const std::vector<uint32_t> first = overlay_read(d);
    looks_build(d);
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    ChangedBox box;
    std::vector<uint32_t> now;
    for (bool moved = overlay_moved(d, before, first, &box); !moved;
         moved = overlay_moved(d, before, (overlay_read_into(d, now), now), &box)) {
        if (wait_over(d, deadline)) {
            if (d.program_ended) return false;
            std::fprintf(stderr,
                         "gui_drive: %s: the overlay is as it was before the last input after %d "
                         "ms\n",
                         what, limit_ms);
            return false;
        }
        sleep_ms(kPollMs / 2);
    }
    if (!then_settle) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return settle(d, std::max(0, static_cast<int>(left.count())));
}

// The home step: MENU, each press drawn before the next, until the home screen shows its menu on
// the first page. MENU goes back one screen from any other screen, and goes round the home
// screen's menu, so the presses end there from wherever the program stands; a tap on the home
// menu's buttons then opens the same screen whatever was open before.
bool home(Drive& d, int limit_ms) {
    if (limit_ms < 0) {
        std::fprintf(stderr, "gui_drive: home takes a time in ms (0-3600000)\n");
        return false;
    }
    looks_build(d);
    const HomeLook& look = home_look(d);
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    for (int presses = 0;; ++presses) {
        ChangedBox where;
        int changes = 0;
        const std::vector<uint32_t> now =
            still_overlay(d, kHomeStillMs, deadline, &where, &changes);
        if (now.empty()) {
            if (d.program_ended) return false;
            std::fprintf(stderr,
                         "gui_drive: home: the overlay did not stay still for %d ms within %d ms "
                         "(after %d MENU; it changed within (%d, %d)-(%d, %d))\n",
                         kHomeStillMs, limit_ms, presses, where.x1, where.y1, where.x2, where.y2);
            return false;
        }
        if (screen_home_menu_1_shown(look, now, kW, kH)) {
            std::printf("home after %d MENU\n", presses);
            return true;
        }
        if (presses == kHomeMostPresses) {
            std::fprintf(stderr,
                         "gui_drive: home: no home screen with its menu's first page after %d "
                         "MENU\n",
                         presses);
            return false;
        }
        d.board.key(kKeyMenu, kBoardPressed);
        sleep_ms(120);
        d.board.key(kKeyMenu, kBoardReleased);
        // Taken: the screen changes (an indicator tile alone does not count).
        std::vector<uint32_t> after;
        while (!overlay_moved(d, now, (overlay_read_into(d, after), after), &where)) {
            if (wait_over(d, deadline)) {
                if (d.program_ended) return false;
                std::fprintf(stderr, "gui_drive: home: MENU was not drawn within %d ms\n",
                             limit_ms);
                return false;
            }
            sleep_ms(kPollMs / 2);
        }
    }
}

// The shows step: waits until the overlay shows the screen `name` (its title, or the home
// screen's menu or indicator tiles); false after `limit_ms`, naming the screens it shows instead.
bool shows(Drive& d, const std::string& name, int limit_ms) {
    if (d.screens.empty()) d.screens = screen_looks_build();
    const bool known =
        name == "home" || std::any_of(d.screens.begin(), d.screens.end(),
                                      [&](const ScreenLook& s) { return s.name == name; });
    if (!known || limit_ms < 0) {
        std::string names = "home";
        for (const ScreenLook& s : d.screens)
            names += " " + s.name;
        std::fprintf(stderr, "gui_drive: shows takes a screen (%s) and a time in ms (0-3600000)\n",
                     names.c_str());
        return false;
    }
    const HomeLook& home = home_look(d);
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    std::vector<uint32_t> now, looked_at;
    for (;;) {
        overlay_read_into(d, now);
        // A picture already looked at shows what it showed then.
        const bool fresh = now != looked_at;
        if (fresh && screen_look_shown(d.screens, home, name, now)) {
            std::printf("shows %s\n", name.c_str());
            return true;
        }
        if (wait_over(d, deadline)) {
            if (d.program_ended) return false;
            std::string shown;
            for (const std::string& s : screen_looks_shown(d.screens, home, now))
                shown += (shown.empty() ? "" : ", ") + s;
            std::fprintf(stderr, "gui_drive: shows: after %d ms the overlay shows %s, not %s\n",
                         limit_ms, shown.empty() ? "no screen it knows" : shown.c_str(),
                         name.c_str());
            return false;
        }
        if (fresh) now.swap(looked_at);
        sleep_ms(kPollMs);
    }
}

// The step's display point, or a message saying what is wrong with it.
bool point_of(std::istringstream& in, const std::string& line, int* x, int* y) {
    long px = -1, py = -1;
    if (!next_number(in, &px) || !next_number(in, &py)) {
        std::fprintf(stderr, "gui_drive: %s: tap takes two whole numbers X Y\n", line.c_str());
        return false;
    }
    if (px < 0 || px >= kW || py < 0 || py >= kH) {
        std::fprintf(stderr,
                     "gui_drive: %s: (%ld, %ld) lies outside the %d x %d display (X 0-%d, Y "
                     "0-%d)\n",
                     line.c_str(), px, py, kW, kH, kW - 1, kH - 1);
        return false;
    }
    *x = static_cast<int>(px);
    *y = static_cast<int>(py);
    return true;
}

// The board's code for the step's key, or -1 with a message.
int key_of(const std::string& name, const std::string& line) {
    const int code = board_key_code(name);
    if (code >= 0 && code <= 255) return code;
    std::fprintf(stderr,
                 "gui_drive: %s: unknown key \"%s\" (a key code 1-99 or a key name; gui_drive "
                 "--help lists the names)\n",
                 line.c_str(), name.c_str());
    return -1;
}

// True once any pixel of the overlay has been written.
bool overlay_drawn(const Drive& d) {
    const int fd = open((d.root + "/dev/mem").c_str(), O_RDONLY);
    if (fd < 0) return false;
    std::vector<uint32_t> row(kW);
    bool drawn = false;
    for (int y = 0; y < kH && !drawn; y += 8) {
        const off_t at = static_cast<off_t>(kOverlayPhys) + static_cast<off_t>(y) * kW * 4;
        if (pread(fd, row.data(), row.size() * 4, at) != static_cast<ssize_t>(row.size() * 4))
            break;
        for (uint32_t px : row)
            if (px != 0) {
                drawn = true;
                break;
            }
    }
    close(fd);
    return drawn;
}

// One device query (0x68/1) on the remote port; true when panelui answered it. Its main loop
// answers remote frames, so an answer also means its start-up is done.
bool remote_answers(LinkUdpClient& client, uint8_t serial) {
    LinkFrame query{0, serial, 0x68, 1, 0, 0, 0, 0};
    if (!client.send(link_request_bytes(query, {}))) return false;
    LinkAnswerReader reader;
    bool answered = false;
    client.collect(reader, kPollMs, kPollMs, [&](const LinkAnswer& a) {
        answered = a.frame.serial == serial && a.frame.cmd == 0x68;
        return !answered;
    });
    return answered;
}

// The other process that has the keypad board's terminal open (panelui), 0 when none does.
int board_holder(const Drive& d) {
    std::error_code error;
    const fs::path terminal = fs::read_symlink(d.root + "/dev/ttyUL1", error);
    if (error) return 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    int holder = 0;
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0 || pid == getpid()) continue;
        const fs::path fds = fs::path("/proc") / entry->d_name / "fd";
        for (fs::directory_iterator it(fds, error), end; !error && it != end; it.increment(error))
            if (fs::read_symlink(it->path(), error) == terminal && !error) {
                holder = pid;
                break;
            }
        if (holder) break;
    }
    closedir(proc);
    return holder;
}

// The board's frame handler: the all-keys defaults frame is panelui's LED start.
void note_led_start(Drive& d, const panel_testing::BoardFrame& frame) {
    if (frame.cmd != kLedFrameCmd || frame.d0 != kLedSubOneKey || frame.d1 != 0xFF) return;
    const LedStart start{Clock::now(), board_holder(d)};
    std::lock_guard<std::mutex> lock(d.led_mutex);
    d.led_start = start;
}

// When the panelui that has the board open now reads its keys from; false while it has not made
// its LED start yet.
bool keys_read_from(Drive& d, Clock::time_point* from) {
    LedStart start;
    {
        std::lock_guard<std::mutex> lock(d.led_mutex);
        start = d.led_start;
    }
    if (start.pid == 0 || start.pid != board_holder(d)) return false;
    *from = start.at + kKeysAfterLedStart;
    return true;
}

// Waits for panelui's remote answer, its drawn overlay and its key start, with a deadline.
bool ready(Drive& d, int limit_ms) {
    if (limit_ms < 0) {
        std::fprintf(stderr, "gui_drive: ready takes a time in ms\n");
        return false;
    }
    const auto t0 = Clock::now();
    const auto deadline = t0 + std::chrono::milliseconds(limit_ms);
    LinkUdpClient client;
    std::string error;
    const int port = host::port(1000);
    if (!client.open("127.0.0.1", port, &error)) {
        std::fprintf(stderr, "gui_drive: ready: %s\n", error.c_str());
        return false;
    }
    uint8_t serial = 0;
    while (!remote_answers(client, ++serial))
        if (wait_over(d, deadline)) {
            if (d.program_ended) return false;
            std::fprintf(stderr, "gui_drive: ready: no answer on remote port %d in %d ms\n", port,
                         limit_ms);
            return false;
        }
    Clock::time_point keys_read;
    while (!keys_read_from(d, &keys_read) || Clock::now() < keys_read || !overlay_drawn(d)) {
        if (wait_over(d, deadline)) {
            if (d.program_ended) return false;
            std::fprintf(stderr,
                         "gui_drive: ready: the overlay was not drawn or the keys not read in %d "
                         "ms\n",
                         limit_ms);
            return false;
        }
        sleep_ms(kPollMs);
    }
    // One more answer: a main-loop pass after the key start has run its due timers.
    while (!remote_answers(client, ++serial))
        if (wait_over(d, deadline)) {
            if (d.program_ended) return false;
            std::fprintf(stderr, "gui_drive: ready: panelui stopped answering\n");
            return false;
        }
    const auto now = Clock::now();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(now - t0);
    const auto keys = std::chrono::duration_cast<std::chrono::milliseconds>(now - keys_read);
    std::printf("ready after %lld ms (keys read for %lld ms)\n",
                static_cast<long long>(took.count()), static_cast<long long>(keys.count()));
    return true;
}

// "taps N PRESS GAP NAME...": the keys in turn, each pressed for PRESS ms, one tap every GAP ms
// kept to the clock (a late tap does not push the later ones back).
bool taps(Drive& d, std::istringstream& in, const std::string& line) {
    long count = 0, press = 0, gap = 0;
    if (!next_number(in, &count) || count < 1 || count > 100000 || !next_number(in, &press) ||
        press < 0 || press > 60000 || !next_number(in, &gap) || gap < press || gap > 60000) {
        std::fprintf(stderr,
                     "gui_drive: %s: taps takes a count (1-100000), the press time and the time "
                     "from tap to tap in ms (press 0-60000, no longer than the gap), then keys\n",
                     line.c_str());
        return false;
    }
    std::vector<int> codes;
    for (std::string name; in >> name;) {
        const int code = key_of(name, line);
        if (code < 0) return false;
        codes.push_back(code);
    }
    if (codes.empty()) {
        std::fprintf(stderr, "gui_drive: %s: taps names at least one key\n", line.c_str());
        return false;
    }
    auto next = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        const int code = codes[static_cast<size_t>(i) % codes.size()];
        d.board.key(code, kBoardPressed);
        std::this_thread::sleep_until(next + std::chrono::milliseconds(press));
        d.board.key(code, kBoardReleased);
        next += std::chrono::milliseconds(gap);
        std::this_thread::sleep_until(next);
    }
    return true;
}

bool step(Drive& d, const std::string& line) {
    std::istringstream in(line);
    std::string what;
    if (!(in >> what) || what[0] == '#') return true;
    for (const char* input :
         {"key", "hold", "turn", "push", "tap", "swipe", "drag", "taps", "fader", "tbar"})
        if (what == input) d.before_input = overlay_read(d);
    if (what == "key") {
        std::string name;
        in >> name;
        const int code = key_of(name, line);
        if (code < 0) return false;
        d.board.key(code, kBoardPressed);
        sleep_ms(120);
        d.board.key(code, kBoardReleased);
        sleep_ms(120);
    } else if (what == "hold") {
        std::string name;
        in >> name;
        const int ms = optional_number(in, kHoldDefaultMs);
        const int code = key_of(name, line);
        if (code < 0) return false;
        if (ms < 0) {
            std::fprintf(stderr, "gui_drive: %s: hold takes a time in ms (0-3600000)\n",
                         line.c_str());
            return false;
        }
        d.board.key(code, kBoardPressed);
        sleep_ms(ms);
        d.board.key(code, kBoardLongPressed);
        sleep_ms(120);
        d.board.key(code, kBoardReleased);
        sleep_ms(120);
    } else if (what == "ready") {
        if (!ready(d, optional_number(in, kReadyDefaultMs))) return false;
    } else if (what == "turn") {
        long n = 0;
        if (!next_number(in, &n) || n < -65535 || n > 65535) {
            std::fprintf(stderr, "gui_drive: %s: turn takes a number of detents (-65535-65535)\n",
                         line.c_str());
            return false;
        }
        d.board.encoder(0, n < 0 ? 1 : 0, static_cast<uint16_t>(std::labs(n)));
        sleep_ms(120);
    } else if (what == "push") {
        d.board.key(kKeyEncoderPush, 1);
        sleep_ms(120);
        d.board.key(kKeyEncoderPush, 2);
        sleep_ms(120);
    } else if (what == "taps") {
        if (!taps(d, in, line)) return false;
    } else if (what == "fader" || what == "tbar") {
        long index = 0, value = 0;
        const bool fader = what == "fader";
        if ((fader && (!next_number(in, &index) || index < 1 || index > 10)) ||
            !next_number(in, &value) || value < 0 || value > 1024) {
            std::fprintf(stderr, "gui_drive: %s: %s\n", line.c_str(),
                         fader ? "fader takes a fader 1-10 and a value 0-1024"
                               : "tbar takes a position 0-1024");
            return false;
        }
        if (fader)
            d.board.fader(static_cast<int>(index), static_cast<int>(value));
        else
            d.board.tbar(0, static_cast<int>(value));
        sleep_ms(120);
    } else if (what == "tap") {
        int x = 0, y = 0;
        if (!point_of(in, line, &x, &y)) return false;
        if (!tap(d, x, y)) return false;
    } else if (what == "drag") {
        long x = -1, y = -1, dy = 0;
        if (!next_number(in, &x) || !next_number(in, &y) || !next_number(in, &dy) || x < 0 ||
            x >= kW || y < 0 || y >= kH || y + dy < 0 || y + dy >= kH) {
            std::fprintf(stderr,
                         "gui_drive: %s: drag takes a point X Y on the %d x %d display and a "
                         "distance DY that ends on it\n",
                         line.c_str(), kW, kH);
            return false;
        }
        if (!stroke(d, static_cast<int>(x), static_cast<int>(y), 0, static_cast<int>(dy)))
            return false;
    } else if (what == "swipe") {
        std::string dir;
        in >> dir;
        if (dir != "left" && dir != "right") {
            std::fprintf(stderr, "gui_drive: %s: swipe goes left or right\n", line.c_str());
            return false;
        }
        if (!swipe(d, dir == "left" ? -1 : 1)) return false;
    } else if (what == "wait") {
        long ms = 0;
        if (!next_number(in, &ms) || ms < 0 || ms > 3600000) {
            std::fprintf(stderr, "gui_drive: %s: wait takes a time in ms (0-3600000)\n",
                         line.c_str());
            return false;
        }
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            if (program_ended(d)) return false;
            std::this_thread::sleep_until(
                std::min(until, Clock::now() + std::chrono::milliseconds(kPollMs)));
        }
    } else if (what == "settle") {
        if (!settle(d, optional_number(in, kSettleDefaultMs))) return false;
    } else if (what == "changed" || what == "drawn") {
        if (!changed(d, d.before_input, optional_number(in, kSettleDefaultMs), what == "changed"))
            return false;
    } else if (what == "disk") {
        std::string how;
        in >> how;
        if (how != "insert" && how != "remove") {
            std::fprintf(stderr, "gui_drive: %s: disk takes insert or remove\n", line.c_str());
            return false;
        }
        if (!disk(d, how == "insert")) return false;
    } else if (what == "home") {
        if (!home(d, optional_number(in, kHomeDefaultMs))) return false;
    } else if (what == "shows") {
        std::string name;
        in >> name;
        if (!shows(d, name, optional_number(in, kSettleDefaultMs))) return false;
    } else if (what == "snap") {
        std::string out;
        if (!(in >> out)) {
            std::fprintf(stderr, "gui_drive: snap takes a file name\n");
            return false;
        }
        if (!snap(d, out)) return false;
        std::printf("snap %s\n", out.c_str());
    } else if (what == "times") {
        std::string file;
        in >> file;
        std::vector<uint32_t> argb;
        int width = 0, height = 0;
        if (!lvgl_testkit::read_png(file, &argb, &width, &height)) {
            std::fprintf(stderr, "gui_drive: cannot read %s\n", file.c_str());
            return false;
        }
        const ScreenTimes t = screen_times_read(argb, width, height);
        std::printf("times REC %s ON AIR %s\n", t.rec.c_str(), t.on_air.c_str());
    } else {
        std::fprintf(stderr, "gui_drive: unknown step %s (gui_drive --help lists the steps)\n",
                     what.c_str());
        return false;
    }
    std::fflush(stdout);
    return true;
}

// The process holding a lock on the file `path` (as /proc/locks lists it); 0 when none does, -1
// when one does whose id is not known. Looking takes no lock: a program starting meanwhile is not
// refused its own.
pid_t lock_holder(const std::string& path) {
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) return 0;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        if (line.find("->") != std::string::npos) continue;  // a waiter, not a holder
        std::istringstream in(line);
        std::string number, kind, advisory, mode, where;
        long pid = 0;
        if (!(in >> number >> kind >> advisory >> mode >> pid >> where)) continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (inode == file.st_ino && major == ::major(file.st_dev) && minor == ::minor(file.st_dev))
            return pid > 0 ? static_cast<pid_t>(pid) : -1;
    }
    return 0;
}

std::string holder_text(pid_t pid) {
    return pid > 0 ? " (pid " + std::to_string(pid) + ")" : "";
}

int serve_connect(const std::string& root);

// scripts/run.sh's process on `root` while it runs there (its run lock held): the id it wrote
// (the lock itself was taken by its flock, long gone), -1 when unknown; 0 when it does not run.
pid_t run_sh_on(const std::string& root) {
    if (lock_holder(root + "/tmp/run.lock") == 0) return 0;
    std::ifstream file(root + "/tmp/run.pid");
    long pid = 0;
    return file >> pid && pid > 0 ? static_cast<pid_t>(pid) : -1;
}

// Why programs must not be started on `root`: the appliance of scripts/run.sh runs there (its
// serving gui_drive answers, or its run lock is held), or a program to start runs there already
// (its instance lock is held). "" when nothing runs there.
std::string root_in_use(const std::string& root, const std::vector<std::string>& programs) {
    const int server = serve_connect(root);
    if (server >= 0) {
        close(server);
        return "a gui_drive serves " + root + ": the appliance of scripts/run.sh runs there";
    }
    const pid_t run = run_sh_on(root);
    if (run != 0) return "scripts/run.sh runs the appliance on " + root + holder_text(run);
    for (const std::string& p : programs) {
        const std::string name = fs::path(p).filename().string();
        const pid_t holder = lock_holder(root + "/tmp/" + name + ".lock");
        if (holder != 0) return name + " runs on " + root + " already" + holder_text(holder);
    }
    return "";
}

pid_t start_program(const std::string& root, const std::string& program) {
    const pid_t pid = fork();
    if (pid == 0) {
        tools::end_on_signal_in_child();
        setenv("PEMO_DEVICE_ROOT", root.c_str(), 1);
        execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        std::perror(program.c_str());
        _exit(127);
    }
    return pid;
}

// The serving gui_drive of a root listens on an abstract socket named after the root: no file
// in the device root, and no limit on the root's path length.
sockaddr_un serve_address(const std::string& root, socklen_t* length) {
    std::error_code ec;
    const std::string canonical = fs::weakly_canonical(root, ec).string();
    const size_t key = std::hash<std::string>{}(ec ? root : canonical);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int n =
        std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "pemo-gui-drive-%zx", key);
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return address;
}

// A step's outcome on the serving side's stream: the step's own lines come before it.
constexpr const char* kStepOk = "\001ok";
constexpr const char* kStepFailed = "\001failed";

// The board first: a link another board made is left alone, and then nothing else is made.
bool devices_make(Drive& d) {
    const fs::path input = fs::path(d.root) / "dev/input";
    std::error_code ec;
    fs::create_directories(input, ec);
    std::string error;
    if (!d.board.open(d.root + "/dev/ttyUL1", &error)) {
        std::fprintf(stderr, "gui_drive: keypad board: %s\n", error.c_str());
        return false;
    }
    // The touch FIFO is shared (never removed); anything else at its path is left alone.
    const std::string fifo = (input / "event0").string();
    struct stat entry {};
    if (lstat(fifo.c_str(), &entry) == 0 && !S_ISFIFO(entry.st_mode)) {
        std::fprintf(stderr, "gui_drive: touch device: %s is there and is no FIFO: left alone\n",
                     fifo.c_str());
        return false;
    }
    if (!fs::exists(fifo) && mkfifo(fifo.c_str(), 0600) != 0) {
        std::perror(fifo.c_str());
        return false;
    }
    // Read-write keeps the FIFO open whether or not the program has opened it yet.
    d.touch = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    d.board.start([&d](const panel_testing::BoardFrame& frame) { note_led_start(d, frame); });
    return true;
}

// Runs the steps one connection sends, one line each, answering each with its output and its
// outcome line. Its standard output and error are the connection's meanwhile.
void serve_connection(Drive& d, int client) {
    FILE* in = fdopen(dup(client), "r");
    if (!in) return;
    const int saved_out = dup(STDOUT_FILENO);
    const int saved_err = dup(STDERR_FILENO);
    dup2(client, STDOUT_FILENO);
    dup2(client, STDERR_FILENO);
    char* line = nullptr;
    size_t capacity = 0;
    // A failed step ends the connection's steps: the ones after it were meant for what it did.
    for (bool ok = true; ok && getline(&line, &capacity, in) > 0;) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        ok = step(d, text);
        std::fflush(stdout);
        std::fflush(stderr);
        std::printf("%s\n", ok ? kStepOk : kStepFailed);
        std::fflush(stdout);
    }
    std::free(line);
    std::fclose(in);
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    close(saved_out);
    close(saved_err);
}

int serve(Drive& d) {
    signal(SIGPIPE, SIG_IGN);
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const sockaddr_un address = serve_address(d.root, &length);
    if (server < 0 || bind(server, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        listen(server, 4) != 0) {
        std::fprintf(stderr, "gui_drive: another gui_drive serves %s already\n", d.root.c_str());
        return 1;
    }
    if (!devices_make(d)) return 1;
    std::printf("gui_drive: serving the touch device and keypad board of %s\n", d.root.c_str());
    std::fflush(stdout);
    for (;;) {
        const int client = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        serve_connection(d, client);
        close(client);
    }
}

// Connects to the serving gui_drive of `root`; -1 when none serves it.
int serve_connect(const std::string& root) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const sockaddr_un address = serve_address(root, &length);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// A step as the serving side must read it: a picture's file name is made absolute, since that
// side runs in another folder.
std::string step_for_server(const std::string& line) {
    std::istringstream in(line);
    std::string what, out;
    if (!(in >> what) || (what != "snap" && what != "times") || !(in >> out)) return line;
    std::error_code ec;
    return what + " " + fs::absolute(out, ec).string();
}

// A failed step ends the script: what it says and the exit status.
constexpr int kStepFailedStatus = 1;
int script_stopped(int number, const std::string& line) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    std::fprintf(stderr,
                 "gui_drive: step %s failed (line %d: %s): the script stops here, exit status %d\n",
                 what.c_str(), number, line.c_str(), kStepFailedStatus);
    return kStepFailedStatus;
}

// Hands the steps to the serving gui_drive one at a time and prints what it answers; stops at the
// first step that failed.
int drive_through_server(int server, std::istream& in) {
    FILE* answers = fdopen(dup(server), "r");
    if (!answers) return 1;
    int status = 0;
    std::string line;
    char* answer = nullptr;
    size_t capacity = 0;
    for (int number = 1; status == 0 && std::getline(in, line); ++number) {
        const std::string text = step_for_server(line) + "\n";
        if (!fd_write_all(server, text.data(), text.size())) {
            std::fprintf(stderr, "gui_drive: the serving gui_drive went away\n");
            status = 1;
            break;
        }
        for (;;) {
            if (getline(&answer, &capacity, answers) <= 0) {
                std::fprintf(stderr, "gui_drive: the serving gui_drive went away\n");
                status = 1;
                break;
            }
            std::string reply(answer);
            if (reply.rfind(kStepOk, 0) == 0) break;
            if (reply.rfind(kStepFailed, 0) == 0) {
                status = script_stopped(number, line);
                break;
            }
            std::fputs(reply.c_str(), stdout);
            std::fflush(stdout);
        }
    }
    std::free(answer);
    std::fclose(answers);
    return status;
}

// A bad command line: what is wrong, then the help; status 2.
int usage_error(const std::string& why) {
    std::fprintf(stderr, "gui_drive: %s\n", why.c_str());
    std::fputs(help_text().c_str(), stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // A mistyped port setting must not send to another port: another appliance may hold it.
    if (!host::port_settings_usable("gui_drive")) return 2;
    Drive d;
    // Whichever comes first cleans up, main's end or the end on a signal: the signal's thread
    // never uses `d` once main has left (this goes before `d` does).
    struct MainEnd {
        std::mutex mutex;
        bool done = false;
        ~MainEnd() {
            std::lock_guard<std::mutex> hold(mutex);
            done = true;
        }
    } main_end;
    std::vector<std::string> programs;
    std::string script;
    bool serving = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(help_text().c_str(), stdout);
            return 0;
        }
        std::string wrong;
        if (a == "--root" || a == "--start") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                wrong = a + (a == "--root" ? " needs a folder" : " needs a program");
            else if (a == "--root")
                d.root = argv[++i];
            else
                programs.push_back(argv[++i]);
        } else if (a == "--serve") {
            serving = true;
        } else if (a.size() > 1 && a[0] == '-') {
            wrong = "unknown option '" + a + "'";
        } else if (!script.empty()) {
            wrong = "one SCRIPT only ('" + script + "' and '" + a + "')";
        } else {
            script = a;
        }
        if (!wrong.empty()) return usage_error(wrong);
    }
    if (d.root.empty()) return usage_error("--root DIR is needed");
    if (!host::device_root_usable("gui_drive", d.root)) return 2;
    // Ended by a signal (Ctrl-C, a kill, a closed terminal), it still stops what it started and
    // removes the board link and lock it made. Before any thread starts: they inherit the mask.
    tools::end_on_signal([&d, &main_end] {
        std::lock_guard<std::mutex> hold(main_end.mutex);
        if (main_end.done) return;  // main's own end cleans up
        stop_children(d);
        d.board.release();
    });
    if (serving) {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        return serve(d);
    }

    std::ifstream file;
    if (!script.empty()) {
        file.open(script);
        if (!file) {
            std::perror(script.c_str());
            return 1;
        }
    }
    std::istream& in = script.empty() ? std::cin : file;
    // Programs started beside a running appliance would meet its programs, and new devices would
    // not reach the control program it runs: refused before anything is made.
    if (!programs.empty()) {
        const std::string busy = root_in_use(d.root, programs);
        if (!busy.empty()) {
            std::fprintf(stderr,
                         "gui_drive: --start refused: %s. Drive it without --start (gui_drive "
                         "--root %s SCRIPT; begin with home), or give the script a device root "
                         "and a port base of its own (docs/tools.md)\n",
                         busy.c_str(), d.root.c_str());
            return 2;
        }
    }
    const int server = programs.empty() ? serve_connect(d.root) : -1;
    if (server >= 0) {
        const int status = drive_through_server(server, in);
        close(server);
        return status;
    }
    // No serving gui_drive and nothing to start: a folder that is not there is a mistyped --root,
    // not a place to make devices in.
    std::error_code ec;
    if (programs.empty() && !fs::is_directory(d.root, ec)) {
        std::fprintf(stderr,
                     "gui_drive: nothing serves %s: no such folder (is --root the device root "
                     "that scripts/run.sh prints?)\n",
                     d.root.c_str());
        return 1;
    }
    // scripts/run.sh runs its appliance there but its serving gui_drive is not up (yet, or any
    // more): devices made now would take the place of the ones it makes for the control program.
    if (programs.empty()) {
        const pid_t run = run_sh_on(d.root);
        if (run != 0) {
            std::fprintf(stderr,
                         "gui_drive: nothing serves %s, where scripts/run.sh runs the appliance%s: "
                         "it starts the serving gui_drive before the control program (see "
                         "%s/tmp/gui_drive.log); nothing was made, try again once it serves\n",
                         d.root.c_str(), holder_text(run).c_str(), d.root.c_str());
            return 1;
        }
    }
    if (!devices_make(d)) return 1;
    int status = 0;
    for (const std::string& p : programs) {
        const pid_t pid = start_program(d.root, p);
        if (pid > 0) {
            std::lock_guard<std::mutex> hold(d.children_mutex);
            d.children.push_back(Child{p, pid, false});
            continue;
        }
        std::fprintf(stderr, "gui_drive: cannot start %s: %s\n", p.c_str(), std::strerror(errno));
        status = 1;
        break;
    }
    std::string line;
    for (int number = 1; status == 0 && std::getline(in, line); ++number)
        if (program_ended(d) || !step(d, line)) status = script_stopped(number, line);
    // A program that ended during the last steps ends the script as a failure too.
    if (status == 0 && program_ended(d)) {
        std::fprintf(stderr, "gui_drive: a started program ended before the script did\n");
        status = kStepFailedStatus;
    }

    {
        std::lock_guard<std::mutex> hold(main_end.mutex);
        main_end.done = true;
        stop_children(d);
        d.board.release();
    }
    if (d.touch >= 0) close(d.touch);
    return status;
}
