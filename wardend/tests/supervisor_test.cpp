// The real supervisor with real processes and sockets on the loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/supervised_run.h"

using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A program that hangs with its connection open is killed with SIGKILL about 10 s after its last
// heartbeat and started again.
TEST(Supervisor, SilentProgramIsKilledAndStartedAgain) {
    SupervisedRun run;
    run.link_program(run.engine_name(), built_program("mediacore"));
    ASSERT_TRUE(run.start()) << run.output();

    ChildProcess engine;
    ASSERT_TRUE(run.start_program(engine, run.engine_name()));
    ASSERT_TRUE(wait_until([&] { return run.output_has("Hello\r\n"); }, std::chrono::seconds(30)))
        << run.output();
    kill(engine.pid(), SIGSTOP);  // hangs: connection open, nothing sent
    const auto stopped = Clock::now();

    const int status = engine.wait_exit(std::chrono::seconds(30));
    const double after = seconds_since(stopped);
    ASSERT_NE(status, -1) << "not killed\n" << run.output();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    // The last "Hello" left at most 2 s before the stop; the kill comes 10 s after it (the upper
    // bound leaves room for a loaded machine's late ticks).
    EXPECT_GE(after, 7.0);
    EXPECT_LE(after, 16.0);
    const std::string pid = std::to_string(engine.pid());
    EXPECT_TRUE(run.output_has("pid = " + pid + "\r\n"));
    EXPECT_TRUE(run.output_has("kill: " + pid + "\n"));

    // Started again under its name, and it speaks again.
    std::vector<pid_t> again;
    ASSERT_TRUE(wait_until(
        [&] {
            again = pids_named(run.engine_name());
            return !again.empty();
        },
        std::chrono::seconds(10)));
    EXPECT_NE(again.front(), engine.pid());
    const size_t hellos = count_of(run.output(), "Hello\r\n");
    EXPECT_TRUE(wait_until([&] { return count_of(run.output(), "Hello\r\n") > hellos; },
                           std::chrono::seconds(30)));
}

TEST(Supervisor, ProgramNotRunningIsStartedWithoutKill) {
    SupervisedRun run;
    run.silent_program(run.engine_name());
    const auto t0 = Clock::now();
    ASSERT_TRUE(run.start()) << run.output();
    std::vector<pid_t> started;
    ASSERT_TRUE(wait_until(
        [&] {
            started = pids_named(run.engine_name());
            return !started.empty();
        },
        std::chrono::seconds(30)))
        << run.output();
    const double after = seconds_since(t0);
    EXPECT_GE(after, 9.0);
    EXPECT_LE(after, 16.0);
    EXPECT_FALSE(run.output_has("pid = ")) << run.output();
    EXPECT_FALSE(run.output_has("kill: ")) << run.output();
}

// Bytes on one port reset only that program's counter.
class SupervisorPort : public ::testing::TestWithParam<bool> {};

TEST_P(SupervisorPort, HeartbeatResetsOnlyItsOwnCounter) {
    const bool feed_panel = GetParam();
    SupervisedRun run;
    ASSERT_TRUE(run.start()) << run.output();
    int fd = connect_to(feed_panel ? run.panel_port() : run.engine_port());
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(send(fd, "Hello", 5, MSG_NOSIGNAL), 5);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    close(fd);
    // The tick's line shows while a counter is late (4 s and more): here the other one's.
    const auto ticks = run.ticks();
    ASSERT_GE(ticks.size(), 2u) << run.output();
    int fed_max = 0, other_max = 0;
    for (const auto& t : ticks) {
        fed_max = std::max(fed_max, feed_panel ? t.panel : t.engine);
        other_max = std::max(other_max, feed_panel ? t.engine : t.panel);
    }
    // Beats a second apart keep the fed counter near 0 (3 leaves room for a beat delayed by a
    // loaded machine) while the other one climbs.
    EXPECT_LE(fed_max, 3) << run.output();
    EXPECT_GE(other_max, 5) << run.output();
    // The engine's heartbeat lines are the "Hello" lines that are not the control program's.
    const std::string out = run.output();
    EXPECT_TRUE(feed_panel ? count_of(out, "xerlo Hello\r\n") > 0
                           : count_of(out, "Hello\r\n") > count_of(out, "xerlo Hello\r\n"))
        << out;
}

INSTANTIATE_TEST_SUITE_P(Ports, SupervisorPort, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Panel" : "Engine"; });

TEST(Supervisor, ConnectionClosedAtOnceDoesNotReset) {
    SupervisedRun run;
    ASSERT_TRUE(run.start()) << run.output();
    ASSERT_TRUE(wait_until([&] { return run.ticks().size() >= 1; }, std::chrono::seconds(30)));
    int fd = connect_to(run.engine_port());
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(wait_until([&] { return run.ticks().size() >= 4; }, std::chrono::seconds(30)));
    EXPECT_TRUE(run.output_has("accept suceed\r")) << run.output();
    EXPECT_TRUE(run.output_has("Disconnect\r")) << run.output();
    // The tick's line shows from the fourth second without a heartbeat on; each later one counts
    // on.
    const auto ticks = run.ticks();
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i].engine, int(i) + 4);
}

// Any local process may send "Hello" to a heartbeat port. With such a spoofer beating twice a
// second from the start, a control program that is not running is still started, and once killed it
// is started again within the usual 10 s (and some room for a loaded machine).
TEST(Supervisor, SpoofedHeartbeatDoesNotKeepAKilledProgramDown) {
    SupervisedRun run;
    run.silent_program(run.panel_name());
    ASSERT_TRUE(run.start()) << run.output();
    const int spoofer = connect_to(run.panel_port());
    ASSERT_GE(spoofer, 0);
    std::atomic<bool> beating{true};
    std::thread beats([&] {
        while (beating) {
            send(spoofer, "Hello", 5, MSG_NOSIGNAL);
            // The spoofer's own cadence (the behaviour under test), not a wait for anything.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    std::vector<pid_t> first;
    EXPECT_TRUE(wait_until(
        [&] {
            first = pids_named(run.panel_name());
            return !first.empty();
        },
        std::chrono::seconds(40)))
        << run.output();
    if (!first.empty()) {
        kill(first.front(), SIGKILL);
        const auto killed = Clock::now();
        std::vector<pid_t> again;
        EXPECT_TRUE(wait_until(
            [&] {
                again = pids_named(run.panel_name());
                return !again.empty() && again.front() != first.front();
            },
            std::chrono::seconds(40)))
            << run.output();
        const double after = seconds_since(killed);
        std::printf("restart after kill under a spoofed heartbeat: %.1f s\n", after);
        EXPECT_LE(after, 16.0);
    }
    beating = false;
    beats.join();
    close(spoofer);
    for (const auto& t : run.ticks())
        EXPECT_LE(t.panel, 3) << "the spoofer kept the counter low throughout";
}

// A flood of bytes on a heartbeat port reaches the log as a bounded summary: a few lines a second
// of at most a short excerpt, never the bytes themselves.
TEST(Supervisor, FloodOnAHeartbeatPortKeepsTheLogSmall) {
    SupervisedRun run;
    ASSERT_TRUE(run.start()) << run.output();
    const int fd = connect_to(run.engine_port());
    ASSERT_GE(fd, 0);
    const size_t before = run.output().size();
    const std::string chunk(64 * 1024, 'A');
    size_t sent = 0;
    while (sent < (5u << 20)) {
        const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        sent += static_cast<size_t>(n);
    }
    const std::string escape = "\x1b[2J\r\nfake line";
    ASSERT_EQ(send(fd, escape.data(), escape.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(escape.size()));
    close(fd);
    ASSERT_TRUE(
        wait_until([&] { return run.output_has("Disconnect\r"); }, std::chrono::seconds(30)))
        << run.output().substr(0, 4096);
    const size_t logged = run.output().size() - before;
    std::printf("log bytes for 5 MiB on the heartbeat port: %zu\n", logged);
    EXPECT_LT(logged, 64u * 1024) << run.output().substr(0, 4096);
    EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << "control bytes shown escaped";
}

}  // namespace
