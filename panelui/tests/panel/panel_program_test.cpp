// The front panel end to end: the control program in a sandbox with its keypad board on a
// pseudo-terminal (<root>/dev/ttyUL1) and the fake mixer peer on the sandbox's shared-memory
// segments. Keys pressed on the board run the mixer; the LEDs and the tally follow.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/link_frame.h"
#include "panelui/tests/support/fake_keypad_board.h"
#include "panelui/tests/support/fake_mixer_peer.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;
using KeypadFrame = panel_testing::BoardFrame;
using panel_testing::FakeKeypadBoard;
using Clock = std::chrono::steady_clock;

namespace {

// The deadline handed to each wait_until here; a wait ends as soon as its condition holds, so a
// long value costs time only when something fails.
constexpr auto kLongWait = std::chrono::seconds(20);

// The arrival time comes from the steady clock, so the gap between two frames can be measured even
// if the system time is changed meanwhile.
struct SeenFrame {
    Clock::time_point at;
    KeypadFrame frame;
};

// Frames the board received, each with the time it arrived.
class FrameLog {
  public:
    // The time is taken with the lock held, so times never run backwards as the index grows.
    void add(const KeypadFrame& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back({Clock::now(), f});
    }
    // Hands out a copy, which the caller can index without the lock while further frames arrive.
    std::vector<SeenFrame> all() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    // The first frame from index `from` on that `match` accepts; -1 when none.
    template <typename Match>
    int find(Match match, size_t from = 0) {
        // `match` runs with the lock held and must not call back into this log: the mutex is not
        // recursive.
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = from; i < frames_.size(); ++i)
            if (match(frames_[i].frame)) return static_cast<int>(i);
        return -1;
    }
    // Read before a key press, the size is the index of the next frame to come; passed to find()
    // as `from`, it keeps older frames from matching.
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_.size();
    }

  private:
    // Guards frames_, which is only ever appended to, so an index returned by find() stays good.
    std::mutex mutex_;
    std::vector<SeenFrame> frames_;
};

// The payload is compared whole, its last byte included. In the payloads used below that byte is
// the low byte of the sum of the others: 0x64 + 0x03 + 0xFF = 0x166, hence 0x66.
bool one_key(const KeypadFrame& f, int slot, const std::vector<uint8_t>& payload) {
    return f.cmd == 0xF0 && f.d0 == 0x24 && f.d1 == slot && f.payload == payload;
}

// Asks once on a new connection and returns whatever came: empty when the connection fails, cut
// short when the peer closes or goes quiet.
std::string tally_ask(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    std::string reply;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        send(fd, "?", 1, MSG_NOSIGNAL) == 1) {
        char buffer[64];
        // TCP may deliver the answer in pieces, so reading goes on up to 17 bytes, the length of
        // "TALLY OK 120000" with its CR and LF.
        while (reply.size() < 17) {
            pollfd p{fd, POLLIN, 0};
            // The 2 s limit applies to each read, not to the whole answer.
            if (poll(&p, 1, 2000) <= 0) break;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return reply;
}

TEST(PanelFrontPanelProgram, KeysRunTheMixerAndTheLedsAndTallyFollow) {
    become_subreaper();
    TempDir dir;
    const std::string root = dir.path() + "/root";
    // Both directories must exist before the peer and the board are given paths inside them.
    std::filesystem::create_directories(root + "/tmp");
    std::filesystem::create_directories(root + "/dev");

    mixer_testing::FakeMixerPeer peer(root + "/tmp");
    ASSERT_TRUE(peer.ok()) << "no shared memory for the fake mixer peer";
    peer.start();
    FakeKeypadBoard board;
    std::string error;
    ASSERT_TRUE(board.open(root + "/dev/ttyUL1", &error)) << error;
    FrameLog log;
    board.start([&](const KeypadFrame& f) { log.add(f); });

    const std::string program = dir.path() + "/" + unique_program_name("kpanel");
    ASSERT_EQ(symlink((build_dir() + "/bin/panelui").c_str(), program.c_str()), 0);
    // Kept in a variable because the test itself connects to this port at the end.
    const int tally_port = free_tcp_port();
    const EnvList env = {
        {"PEMO_DEVICE_ROOT", root},
        {"PEMO_PORT_9998", std::to_string(free_tcp_port())},
        {"PEMO_PORT_1000", std::to_string(free_udp_port())},
        {"PEMO_PORT_2000", std::to_string(free_udp_port())},
        {"PEMO_PORT_10000", std::to_string(free_udp_port())},
        {"PEMO_PORT_1259", std::to_string(free_udp_port())},
        {"PEMO_PORT_8099", std::to_string(tally_port)},
    };
    ChildProcess panel;
    ASSERT_TRUE(panel.start({program}, env, dir.path() + "/panel.log", root));
    // Searches the output from its beginning, so a text printed earlier also counts; each key
    // below is pressed once, which keeps its line unambiguous.
    auto printed = [&](const std::string& text) {
        return wait_until([&] { return panel.output().find(text) != std::string::npos; },
                          kLongWait);
    };

    // The LED defaults 3 s after start-up; the keys are read from 5 s on.
    ASSERT_TRUE(wait_until(
        [&] {
            return log.find([](const KeypadFrame& f) {
                return f.cmd == 0xF0 && f.d0 == 0x24 && f.d1 == 0xFF && f.payload.size() == 334;
            }) >= 0;
        },
        kLongWait))
        << panel.output();
    ASSERT_TRUE(printed("start task_process_keypad")) << panel.output();

    // DURATION_2: 1000 ms, sent to the mixer.
    board.key(62, 1);
    // The release waits until the program has reported the press, so it cannot overtake it. The
    // state=2 printed here answers the press sent as 1, not the release.
    ASSERT_TRUE(printed("button key=62,state=2"));
    board.key(62, 2);
    ASSERT_TRUE(wait_until([&] { return !peer.received(120, 10).empty(); }, kLongWait));
    // The duration travels low byte first: 1000 is 0x03E8, so d1 is 0xE8 and d2 is 3.
    EXPECT_EQ(peer.received(120, 10)[0].frame.d1, 1000 & 0xFF);
    EXPECT_EQ(peer.received(120, 10)[0].frame.d2, 1000 >> 8);

    // TAKE pressed, then released: an auto take, the TAKE LED busy for the transition.
    const size_t before_take = log.size();
    board.key(60, 1);
    ASSERT_TRUE(printed("button key=60,state=2"));
    board.key(60, 2);
    ASSERT_TRUE(wait_until([&] { return !peer.received(120, 0).empty(); }, kLongWait));
    const LinkFrame take = peer.received(120, 0)[0].frame;
    EXPECT_EQ(take.d1, 0);
    EXPECT_EQ(take.d2, 0);  // take type 0: auto
    // Declared outside the lambda because the timing check needs both indexes after the wait.
    int busy = -1, done = -1;
    ASSERT_TRUE(wait_until(
        [&] {
            busy = log.find(
                [](const KeypadFrame& f) {
                    return one_key(f, 60, {0x64, 0x03, 0xFF, 0x00, 0x00, 0x66});
                },
                before_take);
            if (busy < 0) return false;
            // The search starts at the busy frame, so an idle frame sent before the transition
            // cannot pass for its end.
            done = log.find(
                [](const KeypadFrame& f) {
                    return one_key(f, 60, {0x64, 0x00, 0x00, 0x00, 0x00, 0x64});
                },
                static_cast<size_t>(busy));
            return done >= 0;
        },
        kLongWait));
    const auto frames = log.all();
    // The transition was set to 1000 ms; 900 leaves 100 ms for uneven frame arrival.
    EXPECT_GE(frames[done].at - frames[busy].at, std::chrono::milliseconds(900));

    // PVW-2 with preview layer 0 on: the layer's source becomes input 2 and its key turns blue.
    const size_t before_pvw = log.size();
    board.key(52, 1);
    ASSERT_TRUE(printed("button key=52,state=2"));
    board.key(52, 2);
    ASSERT_TRUE(wait_until([&] { return !peer.received(117, 2).empty(); }, kLongWait));
    const LinkFrame source = peer.received(117, 2)[0].frame;
    EXPECT_EQ(source.d1, 0);
    // Inputs count from 0 here, so input 2 is sent as 1.
    EXPECT_EQ(source.d2, 1);
    EXPECT_EQ(source.d3, 0);
    EXPECT_TRUE(wait_until(
        [&] {
            return log.find(
                       [](const KeypadFrame& f) {
                           // This change is looked for in a frame covering a range of keys, not a
                           // single-key one: 52 lies between 41 and 59, and range_slot picks out
                           // its four values.
                           return f.cmd == 0xF0 && f.d0 == 0x25 && f.payload.size() == 80 &&
                                  f.payload[1] == 41 && f.payload[2] == 59 &&
                                  panel_testing::range_slot(f, 52) ==
                                      std::vector<int>({1, 0, 0, 255});
                       },
                       before_pvw) >= 0;
        },
        kLongWait))
        << panel.output();

    // Tally: input 1 on programme, input 2 on preview.
    std::string reply;
    EXPECT_TRUE(wait_until(
        [&] {
            // Every try opens a new connection, since the tally may lag behind the key; the last
            // reply is kept for the failure message.
            reply = tally_ask(tally_port);
            // One digit per input: 1 for input 1 on programme, 2 for input 2 on preview, 0 for the
            // other four.
            return reply == "TALLY OK 120000\r\n";
        },
        kLongWait))
        << reply;
    // Catches a program that gave all the expected answers and then exited.
    EXPECT_TRUE(panel.running());
}

}  // namespace
