// The real supervisor with real processes and sockets on the loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(send(fd, "Hello", 5, MSG_NOSIGNAL), 5);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    close(fd);
    const auto ticks = run.ticks();
    ASSERT_GE(ticks.size(), 5u) << run.output();
    int fed_max = 0, other_max = 0;
    for (const auto& t : ticks) {
        fed_max = std::max(fed_max, feed_panel ? t.panel : t.engine);
        other_max = std::max(other_max, feed_panel ? t.engine : t.panel);
    }
    // Beats a second apart keep the fed counter near 0 (3 leaves room for a beat delayed by a
    // loaded machine) while the other one climbs.
    EXPECT_LE(fed_max, 3) << run.output();
    EXPECT_GE(other_max, 5) << run.output();
    EXPECT_TRUE(run.output_has(feed_panel ? "xerlo Hello\r\n" : "\nHello\r\n")) << run.output();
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
    const auto ticks = run.ticks();
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i].engine, int(i) + 1);
}

}  // namespace
