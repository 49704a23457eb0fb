// A held key on the running control program, its keypad board on a pseudo-terminal sending what
// the real board sends while a key is held (rocker reports, focus encoder turns, UP key repeats),
// and fake VISCA cameras: camera A on channel 1 (the PTZ screen's camera), B on channel 2 and C at
// another port. Each way a held move ends (its release, key test, the keypad lock, the screen
// left, the page's camera switched, the camera disabled or given another address, the factory
// reset) gives the camera that moved one move and one stop, whatever the key kept sending; a PC
// holding a key through the remote port (statuses 1, 4, 8, 16, then 0) does the same.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "panelui/tests/support/fake_keypad_board.h"
#include "panelui/tests/support/fake_mixer_peer.h"
#include "panelui/tests/support/fake_visca_camera.h"
#include "panelui/tests/support/panel_program.h"
#include "panelui/tests/support/remote_pc.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;
using namespace panel_testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint8_t kWrite = 0xE0;
constexpr int kHoldMs = 3000;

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
        peer.start();
        std::string error;
        ASSERT_TRUE(board.open(program.root() + "/dev/ttyUL1", &error)) << error;
        board.start();
        program.cameras_set({{0, a.port()}, {1, b.port()}});
        remote_port = free_udp_port();
        program.env_set("PEMO_PORT_1000", std::to_string(remote_port));
        ASSERT_TRUE(program.start("zptzheld")) << program.output();
        pc = std::make_unique<RemotePc>(remote_port);
        ASSERT_TRUE(pc->wait_started()) << program.output();
        ASSERT_TRUE(wait_until(
            [&] { return program.output().find("start task_process_keypad") != std::string::npos; },
            kProgramWait))
            << program.output();
    }
    void TearDown() override {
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

    FakeViscaCamera a, b, c;
    PanelProgram program;
    mixer_testing::FakeMixerPeer peer{program.root() + "/tmp"};
    FakeKeypadBoard board;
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

}  // namespace
