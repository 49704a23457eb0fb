// A held key on the running control program, its keypad board on a pseudo-terminal sending what
// the real board sends while a key is held (rocker reports, focus encoder turns, UP key repeats),
// and fake VISCA cameras: camera A on channel 1 (the PTZ screen's camera), B on channel 2 and C at
// another port. Each way a held move ends (its release, key test, the keypad lock, the screen
// left, the page's camera switched, the camera disabled or given another address, the factory
// reset) gives the camera that moved one move and one stop, whatever the key kept sending; a PC
// holding a key through the remote port (statuses 1, 4, 8, 16, then 0) does the same. A key held
// with a home window selected while the firmware update screen is brought up as a user does it (a
// finger on the touch device, a FIFO of evdev records; an update service of the test's own offers
// a newer version whose download never answers) stops its camera once when that screen comes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "panelui/tests/support/fake_keypad_board.h"
#include "panelui/tests/support/fake_mixer_peer.h"
#include "panelui/tests/support/fake_visca_camera.h"
#include "panelui/tests/support/panel_program.h"
#include "panelui/tests/support/remote_pc.h"
#include "panelui/tests/support/test_nginx.h"
#include "panelui/tests/support/test_tls.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;
using namespace panel_testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint8_t kWrite = 0xE0;
constexpr int kHoldMs = 3000;
constexpr int kKeyMenu = 70;
constexpr int kDisplayHeight = 1080;

enum class Motion { PanTilt, Zoom, Focus };

const char* name_of(Motion m) {
    return m == Motion::PanTilt ? "pan-tilt" : m == Motion::Zoom ? "zoom" : "focus";
}

struct Count {
    int moves = 0, stops = 0;
    bool operator==(const Count& o) const { return moves == o.moves && stops == o.stops; }
};

void PrintTo(const Count& c, std::ostream* os) {
    *os << c.moves << " moves, " << c.stops << " stops";
}

// The moves and stops of `motion` a camera got. A stop sent again right after itself is one stop
// (a stop whose reply came late is tried again); every move counts.
Count count_of(const FakeViscaCamera& camera, Motion motion) {
    Count c;
    std::string last_stop;
    for (const Bytes& p : camera.packets()) {
        if (p.size() < 5 || p[1] != 0x01) continue;
        bool stop = false;
        if (motion == Motion::PanTilt && p[2] == 0x06 && p[3] == 0x01 && p.size() >= 9)
            stop = p[6] == 0x03 && p[7] == 0x03;
        else if ((motion == Motion::Zoom && p[2] == 0x04 && p[3] == 0x07) ||
                 (motion == Motion::Focus && p[2] == 0x04 && p[3] == 0x08))
            stop = p[4] == 0x00;
        else {
            last_stop.clear();
            continue;
        }
        if (!stop) {
            ++c.moves;
            last_stop.clear();
        } else if (hex_of(p) != last_stop) {
            ++c.stops;
            last_stop = hex_of(p);
        }
    }
    return c;
}

// A loaded machine may deliver the board's reports late, and the program then sees the key let go
// and pressed again: each such press is one move and one stop, a few at most in a hold (a stop
// before each repeat gives one pair per report read, 10 to 60 in a hold).
constexpr int kMostPressesPerHold = 4;

bool counts_match(const Count& got, const Count& want, bool exact) {
    if (exact || want.moves == 0) return got == want;
    return got.moves == got.stops && got.moves >= want.moves &&
           got.moves <= want.moves * kMostPressesPerHold;
}

// A key held on the board from a thread of its own until release(): the rocker to the right
// reported every 10 ms, focus encoder turns every 10 ms, or the UP key pressed and then reported
// repeating, long pressed and long-pressed repeating every 100 ms, as the board does.
class Hold {
  public:
    Hold(FakeKeypadBoard& board, Motion motion) : board_(board), motion_(motion) {
        thread_ = std::thread([this] { run(); });
    }
    ~Hold() { release(); }
    // The UP key's repeats wait while the test sends another key (the board has one key slot).
    void pause(bool paused) { paused_ = paused; }
    void release() {
        if (!thread_.joinable()) return;
        done_ = true;
        thread_.join();
        if (motion_ == Motion::Zoom) board_.key(kKeyUp, 2);
    }

  private:
    static constexpr int kKeyUp = 75;
    void run() {
        const auto start = Clock::now();
        if (motion_ == Motion::Zoom) board_.key(kKeyUp, 1);
        while (!done_) {
            const auto now = Clock::now();
            const long held = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
            if (motion_ == Motion::PanTilt) {
                board_.rocker(0x01, 100, 0);
            } else if (motion_ == Motion::Focus) {
                board_.encoder(1, 0, 1);
            } else if (!paused_ && held >= 100) {
                board_.key(kKeyUp, held < 900 ? 4 : held < 1000 ? 8 : 16);
            }
            std::this_thread::sleep_for(
                std::chrono::milliseconds(motion_ == Motion::Zoom ? 100 : 10));
        }
    }
    FakeKeypadBoard& board_;
    Motion motion_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<bool> paused_{false};
};

class PtzHeldKeysProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(a.ok() && b.ok() && c.ok());
        ASSERT_TRUE(peer.ok()) << "no shared memory for the fake mixer peer";
        ASSERT_TRUE(tls.ok());
        ASSERT_TRUE(update_service.start());
        // A newer version than the program's, whose download connects and never gets a word: the
        // update screen stays up once its Update button is pressed.
        update_service.serve_file("/api/no_auth/pemodaxUpdate",
                                  R"({"data":{"download_url":"https://)" +
                                      update_service.stalled_host_setting() +
                                      R"(/files/update.bin","versionname":"V9.99","sha256":")" +
                                      std::string(64, 'a') + R"("}})");
        peer.start();
        std::string error;
        ASSERT_TRUE(board.open(program.root() + "/dev/ttyUL1", &error)) << error;
        board.start();
        const std::string touch = program.root() + "/dev/input/event0";
        mkdir((program.root() + "/dev/input").c_str(), 0755);
        ASSERT_EQ(mkfifo(touch.c_str(), 0600), 0);
        touch_fd = open(touch.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(touch_fd, 0);
        program.cameras_set({{0, a.port()}, {1, b.port()}});
        remote_port = free_udp_port();
        program.env_set("PEMO_PORT_1000", std::to_string(remote_port));
        program.env_set("PEMO_UPDATE_HOST", update_service.host_setting());
        program.env_set("PEMO_UPDATE_PING", "127.0.0.1");
        program.env_set("PEMO_TLS_CA", tls.ca_cert());
        ASSERT_TRUE(program.start("zptzheld")) << program.output();
        pc = std::make_unique<RemotePc>(remote_port);
        ASSERT_TRUE(pc->wait_started()) << program.output();
        ASSERT_TRUE(wait_until(
            [&] { return program.output().find("start task_process_keypad") != std::string::npos; },
            kProgramWait))
            << program.output();
    }
    void TearDown() override {
        if (touch_fd >= 0) close(touch_fd);
        board.stop();
        program.stop();
        peer.stop();
    }

    // A person's press as the board reports it: the press, then the release (and a long press's
    // hold report) some 150 ms later. The sleeps pace the board's reports as a hand would; what a
    // test judges after them it waits for with a deadline.
    void key(int code) {
        board.key(code, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        board.key(code, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    void long_press(int code) {
        board.key(code, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        board.key(code, 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        board.key(code, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    std::string ask(const std::string& json, uint8_t group = 18, uint8_t sub = 2) {
        return pc->ask(kWrite, group, sub, json);
    }
    std::string camera_write(int index, uint16_t port, bool on) {
        return ask(R"({"cameraIndex":)" + std::to_string(index) +
                       R"(,"ipaddress":"127.0.0.1","port":)" + std::to_string(port) +
                       R"(,"btnSpeed":9,"btnEnable":)" + (on ? "true}" : "false}"),
                   18, 1);
    }
    // The PTZ screen from the home screen (ROCKEY_ENTER), until a rocker tap moves camera A.
    bool to_ptz() {
        for (int tries = 0; tries < 5; ++tries) {
            key(74);
            a.clear_received();
            {
                Hold tap(board, Motion::PanTilt);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            if (wait_until([&] { return count_of(a, Motion::PanTilt).stops > 0; },
                           std::chrono::seconds(5)))
                return true;
        }
        return false;
    }
    // Everything sent to camera `index` has arrived: an auto-focus toggle from the remote behind it
    // (the camera thread runs jobs in order) is the last thing it got.
    void fence(int index, const FakeViscaCamera& camera) {
        const std::string answer =
            ask(R"({"keyValue":5,"keyStatus":1,"cameraIndex":)" + std::to_string(index) + "}");
        EXPECT_NE(answer.find("success"), std::string::npos) << answer;
        EXPECT_TRUE(wait_until(
            [&] {
                const auto got = camera.packets();
                return !got.empty() && got.back().size() > 3 && got.back()[2] == 0x04 &&
                       got.back()[3] == 0x38;
            },
            kProgramWait));
    }

    // One touch record to the program's touch device.
    bool put(uint16_t type, uint16_t code, int32_t value) {
        input_event ev{};
        ev.type = type;
        ev.code = code;
        ev.value = value;
        return write(touch_fd, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev);
    }
    // A finger's tap at a point of the display. The panel is turned against the display: raw Y
    // runs along its width, raw X from its bottom. The sleeps are the tap itself: the program
    // samples the touch state on its input timer, so a finger down and up (or up and down again)
    // with no time between is never seen as a press; what a test judges after a tap it waits for.
    bool tap(int x, int y) {
        if (!(put(EV_ABS, ABS_MT_POSITION_X, kDisplayHeight - y) &&
              put(EV_ABS, ABS_MT_POSITION_Y, x) && put(EV_ABS, ABS_MT_TRACKING_ID, 0) &&
              put(EV_SYN, SYN_REPORT, 0)))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const bool lifted = put(EV_ABS, ABS_MT_TRACKING_ID, -1) && put(EV_SYN, SYN_REPORT, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return lifted;
    }
    // The screen has stayed the same for 2 s (a load has drawn its result).
    bool settled() {
        std::vector<uint32_t> last = program.overlay();
        auto since = Clock::now();
        return wait_until(
            [&] {
                std::vector<uint32_t> now = program.overlay();
                if (now != last) {
                    last.swap(now);
                    since = Clock::now();
                }
                return !last.empty() && Clock::now() - since > std::chrono::seconds(2);
            },
            kProgramWait);
    }
    // Does `act` change the screen within 20 s? The change is then let settle.
    bool changes(const std::function<bool()>& act, bool settle = true) {
        const std::vector<uint32_t> before = program.overlay();
        if (!act()) return false;
        return wait_until([&] { return program.overlay() != before; }, std::chrono::seconds(20)) &&
               (!settle || settled());
    }
    bool menu() {
        key(kKeyMenu);
        return true;
    }
    // SETTINGS from the home menu's second page, then the update panel (the main encoder down
    // the settings list), until it shows the service's newer version (the Update button with it).
    bool update_panel_up() {
        const size_t shown = occurrences(program.output(), "cur_update_status =");
        const size_t offered = occurrences(program.output(), "remote_hi:9 , remote_lo:99");
        if (!changes([&] { return tap(806, 932); })) return false;  // SETTINGS
        for (int turns = 0; occurrences(program.output(), "cur_update_status =") == shown;
             ++turns) {
            // The update panel's spinner never stays still: its change is not let settle.
            if (turns == 12 || !changes(
                                   [&] {
                                       board.encoder(0, 0, 1);
                                       return true;
                                   },
                                   false))
                return false;
            wait_until([&] { return occurrences(program.output(), "cur_update_status =") > shown; },
                       std::chrono::seconds(2));
        }
        return wait_until(
            [&] { return occurrences(program.output(), "remote_hi:9 , remote_lo:99") > offered; },
            kProgramWait);
    }
    // Back to the home screen (MENU until it is loaded; its menu shows the page it was left on).
    bool home_again() {
        const size_t loads = occurrences(program.output(), "--page_main_menu_loaded---");
        for (int presses = 0; presses < 3; ++presses) {
            if (!changes([&] { return menu(); }, false)) return false;
            if (wait_until(
                    [&] {
                        return occurrences(program.output(), "--page_main_menu_loaded---") > loads;
                    },
                    std::chrono::seconds(5)))
                return settled();
        }
        return false;
    }
    // The Update button pressed: the update screen loads and the download starts, whose work
    // folder on the card shows that it did.
    bool update_pressed() {
        if (!tap(1448, 994)) return false;
        return wait_until(
            [&] {
                std::error_code ec;
                for (const auto& entry : std::filesystem::directory_iterator(
                         program.root() + "/run/media/udisk-mmcblk0p1", ec))
                    if (entry.path().filename() != "sddata") return true;
                return false;
            },
            kProgramWait);
    }

    FakeViscaCamera a, b, c;
    TestTls tls;
    TestNginx update_service{tls};
    PanelProgram program;
    mixer_testing::FakeMixerPeer peer{program.root() + "/tmp"};
    FakeKeypadBoard board;
    int touch_fd = -1;
    int remote_port = 0;
    std::unique_ptr<RemotePc> pc;
};

// What ends a held move while the key is still held, and what puts things back after its release.
struct Way {
    const char* what;
    std::function<void(Hold&)> end;  // nothing: the key's own release ends it
    std::function<void()> after;
    Count a, b, c;  // what each camera gets
    bool fence_c_first = false;
    bool back_to_ptz = false;  // the PTZ screen is opened again once the cameras are read
};

TEST_F(PtzHeldKeysProgram, EveryWayAHeldMoveEndsStopsTheCameraThatMovedOnce) {
    ASSERT_TRUE(to_ptz()) << program.output();
    const Count once{1, 1}, none{0, 0};
    const std::vector<Way> ways = {
        {"released", nullptr, [] {}, once, none, none},
        {"key test switched on by the remote (69 09 01), then off",
         [&](Hold&) { EXPECT_TRUE(pc->frame(0x69, 9, 1)); },
         [&] { EXPECT_TRUE(pc->frame(0x69, 9, 0)); }, once, none, none},
        {"the keypad locked (MENU long press), then unlocked",
         [&](Hold& h) {
             h.pause(true);
             long_press(70);
             h.pause(false);
         },
         [&] {
             std::this_thread::sleep_for(std::chrono::milliseconds(3200));  // the toggle guard
             long_press(70);
         },
         once, none, none, false, true},  // the lock's tips screen goes back to PTZ by itself
        {"the PTZ screen left (MENU)",
         [&](Hold& h) {
             h.pause(true);
             key(70);
             h.pause(false);
         },
         [] {}, once, none, none, false, true},
        // The held key drives the camera the page now shows, which gets its own stop on release.
        {"the page's camera switched to B by a preview change",
         [&](Hold&) { ask(R"({"index":1,"inputPort":1})", 16, 0); },
         [&] { ask(R"({"index":1,"inputPort":0})", 16, 0); }, once, once, none},
        {"camera A disabled by the remote, then enabled",
         [&](Hold&) { camera_write(0, a.port(), false); }, [&] { camera_write(0, a.port(), true); },
         once, none, none},
        // The held key drives the camera at the new address; A gets its stop where it moved.
        {"camera A's port changed to C's, then back",
         [&](Hold&) { camera_write(0, c.port(), true); }, [&] { camera_write(0, a.port(), true); },
         once, none, once, true},
    };
    for (Motion motion : {Motion::PanTilt, Motion::Zoom, Motion::Focus}) {
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(name_of(motion)) + ", " + w.what);
            Count got_a, got_b, got_c;
            bool exact = true;
            for (int attempt = 0; attempt < 3; ++attempt) {
                fence(0, a);
                fence(1, b);
                a.clear_received();
                b.clear_received();
                c.clear_received();
                {
                    Hold hold(board, motion);
                    std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs / 2));
                    if (w.end) w.end(hold);
                    std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs / 2));
                    hold.release();
                }
                // The release is read within the rocker's 150 ms step.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                if (w.fence_c_first) fence(0, c);
                w.after();
                fence(0, a);
                fence(1, b);
                got_a = count_of(a, motion);
                got_b = count_of(b, motion);
                got_c = count_of(c, motion);
                if (w.back_to_ptz) {
                    ASSERT_TRUE(to_ptz()) << program.output();
                }
                exact = got_a == w.a && got_b == w.b && got_c == w.c;
                if (exact) break;
                std::printf("the program saw the key let go and pressed again: held again\n");
            }
            std::printf("%s, %s: A %d moves %d stops, B %d moves %d stops, C %d moves %d stops\n",
                        name_of(motion), w.what, got_a.moves, got_a.stops, got_b.moves, got_b.stops,
                        got_c.moves, got_c.stops);
            EXPECT_PRED3(counts_match, got_a, w.a, exact);
            EXPECT_PRED3(counts_match, got_b, w.b, exact);
            EXPECT_PRED3(counts_match, got_c, w.c, exact);
        }
    }

    // The factory reset disables every camera: the held move stops, and nothing more is sent.
    {
        SCOPED_TRACE("pan-tilt, the factory reset");
        fence(0, a);
        a.clear_received();
        {
            Hold hold(board, Motion::PanTilt);
            std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs / 2));
            EXPECT_TRUE(pc->frame(0x68, 6, 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs / 2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        camera_write(0, a.port(), true);
        fence(0, a);
        const Count got = count_of(a, Motion::PanTilt);
        std::printf("pan-tilt, the factory reset: A %d moves %d stops\n", got.moves, got.stops);
        EXPECT_PRED3(counts_match, got, once, false);
    }
}

// A PC holding a PTZ key through the remote port: pressed (1), repeating (4), long pressed (8),
// long-pressed repeating (16), released (0).
TEST_F(PtzHeldKeysProgram, APcHoldingAKeyMovesTheCameraOnceAndStopsItOnce) {
    const struct {
        Motion motion;
        int key;
    } keys[] = {{Motion::PanTilt, 9}, {Motion::Zoom, 1}, {Motion::Focus, 4}};
    for (const auto& k : keys) {
        SCOPED_TRACE(name_of(k.motion));
        fence(0, a);
        a.clear_received();
        std::vector<int> statuses = {1};
        for (int status : {4, 8, 16})
            statuses.insert(statuses.end(), 6, status);
        statuses.push_back(0);
        for (int status : statuses) {
            const std::string answer =
                ask(R"({"keyValue":)" + std::to_string(k.key) + R"(,"keyStatus":)" +
                    std::to_string(status) + R"(,"cameraIndex":0})");
            EXPECT_NE(answer.find("success"), std::string::npos) << status << " -> " << answer;
        }
        fence(0, a);
        const Count got = count_of(a, k.motion);
        std::printf("remote %s held: %d moves %d stops\n", name_of(k.motion), got.moves, got.stops);
        EXPECT_EQ(got, (Count{1, 1}));
    }
}

// The firmware update screen takes every key: a key held when it comes never delivers its release
// to the pages, so the camera its move drives is stopped once as the screen comes, and the key's
// repeats and release reach nothing after. The move starts with the home screen's first window
// selected (the zoom key drives that input's camera, A) and the update screen is brought up from
// there (SETTINGS, the update panel, its Update button). The zoom key is held: its release is a
// report of its own, whereas a held rocker or focus encoder is let go when a 150 ms or 50 ms step
// reads no report, which a loaded machine's late serial line makes happen during a screen load.
TEST_F(PtzHeldKeysProgram, AKeyHeldWhenTheUpdateScreenComesStopsItsCameraOnce) {
    // The home menu (MENU), its second page (MENU again: SETTINGS is there). The update panel is
    // seen once (the service's version found), and home again; then the first window is selected.
    for (int page = 1; page <= 2; ++page)
        ASSERT_TRUE(changes([&] { return menu(); })) << page << "\n" << program.output();
    ASSERT_TRUE(update_panel_up()) << program.output();
    ASSERT_TRUE(home_again()) << program.output();
    ASSERT_TRUE(changes([&] { return tap(242, 675); })) << program.output();

    fence(0, a);
    fence(1, b);
    a.clear_received();
    b.clear_received();
    Hold hold(board, Motion::Zoom);
    ASSERT_TRUE(wait_until([&] { return count_of(a, Motion::Zoom).moves > 0; }, kProgramWait))
        << "the held key did not move the camera\n"
        << program.output();
    // The repeats wait while the settings list is gone through (the time panel on the way takes
    // UP for its fields); the key stays held.
    hold.pause(true);
    ASSERT_TRUE(update_panel_up()) << program.output();
    EXPECT_EQ(count_of(a, Motion::Zoom), (Count{1, 0})) << "stopped before the update screen came";
    hold.pause(false);
    ASSERT_TRUE(update_pressed()) << "the Update button was not pressed\n" << program.output();
    const bool stopped =
        wait_until([&] { return count_of(a, Motion::Zoom).stops > 0; }, kProgramWait);
    const Count at_stop = count_of(a, Motion::Zoom);
    std::printf("zoom held, the update screen up: %s (%d moves, %d stops)\n",
                stopped ? "stopped" : "NOT stopped", at_stop.moves, at_stop.stops);
    EXPECT_TRUE(stopped) << "the camera kept moving with its key held\n" << program.output();
    // Ten more repeats reach the program (some 1 s), then the key is let go and its release is
    // read.
    const char* const kUpReport = "recv origin_key_value =75_0x4b";
    const size_t reports = occurrences(program.output(), kUpReport);
    EXPECT_TRUE(wait_until([&] { return occurrences(program.output(), kUpReport) >= reports + 10; },
                           kProgramWait));
    hold.release();
    EXPECT_TRUE(wait_until(
        [&] {
            return program.output().find("key_value =75_0x4b,key_state=1,") != std::string::npos;
        },
        kProgramWait));
    fence(0, a);
    fence(1, b);
    const Count got = count_of(a, Motion::Zoom);
    std::printf("zoom held, the update screen up: A %d moves %d stops in all\n", got.moves,
                got.stops);
    EXPECT_EQ(got, (Count{1, 1}));
    EXPECT_EQ(count_of(b, Motion::Zoom), (Count{0, 0}));
    EXPECT_EQ(count_of(a, Motion::PanTilt), (Count{0, 0}));
}

}  // namespace
