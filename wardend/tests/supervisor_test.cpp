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

#include "platform/testing/port_probe.h"
#include "platform/testing/sandbox.h"
#include "support/appliance_tools.h"
#include "support/supervised_run.h"
#include "wardend/own_processes.h"

using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

// The heartbeat lines of one program: a connection's first bytes, "Hello" (or more beats read at
// once), at the start of a line; the control program's carry its prefix.
size_t heartbeat_lines(const std::string& out, bool panel) {
    if (panel) return occurrences(out, "xerlo Hello");
    return occurrences(out, "\rHello") + occurrences(out, "\nHello");
}

// The engine's count in the supervisor's tick lines ("giTimeOut=N ...", printed while a program is
// late) before `marker`, or in the whole output when the marker is empty: the last one and the
// largest one. A loaded machine wakes the tick late and stretches the 10 s; the supervisor's own
// count says whether it acted at its tenth second of silence.
struct EngineCounts {
    int last = 0;
    int most = 0;
};
EngineCounts engine_counts(const std::string& out, const std::string& marker) {
    const size_t end = marker.empty() ? out.size() : out.find(marker);
    EngineCounts counts;
    const std::string key = "giTimeOut=";
    for (size_t pos = out.find(key); pos < end; pos = out.find(key, pos + 1)) {
        int engine = 0;
        if (std::sscanf(out.c_str() + pos, "giTimeOut=%d", &engine) != 1) continue;
        counts.last = engine;
        counts.most = std::max(counts.most, engine);
    }
    return counts;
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
    // The last "Hello" left at most 2 s before the stop; the kill comes at the tenth tick after it
    // (ticks are never early; on a loaded machine they come late, so the count tells, not the
    // clock).
    EXPECT_GE(after, 7.0);
    const std::string pid = std::to_string(engine.pid());
    const EngineCounts at_kill = engine_counts(run.output(), "pid = " + pid + "\r\n");
    EXPECT_EQ(at_kill.last, 10) << run.output();
    EXPECT_EQ(at_kill.most, 10) << run.output();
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
    const size_t hellos = occurrences(run.output(), "Hello\r\n");
    EXPECT_TRUE(wait_until([&] { return occurrences(run.output(), "Hello\r\n") > hellos; },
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
    // Started at the tenth tick without a heartbeat, never later (the count never passes 10);
    // ticks are never early, so at least 9 s have passed.
    EXPECT_GE(seconds_since(t0), 9.0);
    EXPECT_EQ(engine_counts(run.output(), "").most, 10) << run.output();
    EXPECT_FALSE(run.output_has("pid = ")) << run.output();
    EXPECT_FALSE(run.output_has("kill: ")) << run.output();
}

// The program's heartbeats on one port reset only that program's counter.
class SupervisorPort : public ::testing::TestWithParam<bool> {};

TEST_P(SupervisorPort, HeartbeatResetsOnlyItsOwnCounter) {
    const bool feed_panel = GetParam();
    SupervisedRun run;
    const std::string fed = feed_panel ? run.panel_name() : run.engine_name();
    run.beating_program(fed, feed_panel ? run.panel_port() : run.engine_port());
    ASSERT_TRUE(run.start()) << run.output();
    ChildProcess beating;
    ASSERT_TRUE(run.start_program(beating, fed));
    // The tick's line shows while a counter is late (4 s and more): here the other one's.
    ASSERT_TRUE(wait_until([&] { return run.ticks().size() >= 5; }, std::chrono::seconds(30)))
        << run.output();
    const auto ticks = run.ticks();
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
    EXPECT_GT(heartbeat_lines(out, feed_panel), 0u) << out;
    EXPECT_EQ(occurrences(out, "not counted"), 0u) << out;
}

INSTANTIATE_TEST_SUITE_P(Ports, SupervisorPort, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Panel" : "Engine"; });

TEST(Supervisor, ConnectionClosedAtOnceDoesNotReset) {
    SupervisedRun run;
    ASSERT_TRUE(run.start()) << run.output();
    ASSERT_TRUE(wait_until([&] { return run.ticks().size() >= 1; }, std::chrono::seconds(30)));
    int fd = tcp_connect_loopback(run.engine_port());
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

// A spoofer: this test process sends "Hello" to a heartbeat port twice a second (its own
// cadence, the behaviour under test, not a wait for anything).
class Spoofer {
  public:
    explicit Spoofer(int port) : fd_(tcp_connect_loopback(port)) {
        if (fd_ < 0) return;
        beats_ = std::thread([this] {
            while (beating_) {
                send(fd_, "Hello", 5, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
    }
    ~Spoofer() {
        beating_ = false;
        if (beats_.joinable()) beats_.join();
        if (fd_ >= 0) close(fd_);
    }
    bool connected() const { return fd_ >= 0; }

  private:
    int fd_;
    std::atomic<bool> beating_{true};
    std::thread beats_;
};

// Bytes from another process count for nothing. With a spoofer beating from the start, a control
// program that is not running is still started, and once killed it is started again within the
// usual 10 s (and some room for a loaded machine); the spoofer's bytes are logged as not counted.
TEST(Supervisor, SpoofedHeartbeatDoesNotKeepAKilledProgramDown) {
    SupervisedRun run;
    run.silent_program(run.panel_name());
    ASSERT_TRUE(run.start()) << run.output();
    Spoofer spoofer(run.panel_port());
    ASSERT_TRUE(spoofer.connected());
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
    int highest = 0;
    for (const auto& t : run.ticks())
        highest = std::max(highest, t.panel);
    EXPECT_GE(highest, 9) << "the spoofer kept the counter low\n" << run.output();
    // (Two beats may arrive in one read: "HelloHello".)
    EXPECT_TRUE(run.output_has("xerlo heartbeat not counted: \"Hello")) << run.output();
    EXPECT_TRUE(run.output_has("did not come from " + run.panel_name())) << run.output();
    const std::string story = file_text(run.root() + "/tmp/appliance.log");
    EXPECT_NE(story.find("bytes from pid " + std::to_string(getpid())), std::string::npos) << story;
}

// Each sender of bytes not counted gets its own story line: one that sent and ended (as a killed
// program's last bytes do) does not hide a live sender beating on the same port a moment later.
TEST(Supervisor, StoryNamesEachSenderOfBytesNotCounted) {
    SupervisedRun run;
    ASSERT_TRUE(run.start()) << run.output();
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) {
        const int fd = tcp_connect_loopback(run.engine_port());
        if (fd >= 0) send(fd, "Hello", 5, MSG_NOSIGNAL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(gone, &status, 0), gone);
    ASSERT_TRUE(wait_until(
        [&] {
            return file_text(run.root() + "/tmp/appliance.log").find("not counted") !=
                   std::string::npos;
        },
        std::chrono::seconds(30)))
        << run.output();
    Spoofer spoofer(run.engine_port());
    ASSERT_TRUE(spoofer.connected());
    const std::string named = "bytes from pid " + std::to_string(getpid());
    EXPECT_TRUE(wait_until(
        [&] {
            return file_text(run.root() + "/tmp/appliance.log").find(named) != std::string::npos;
        },
        std::chrono::seconds(30)))
        << file_text(run.root() + "/tmp/appliance.log");
}

// A hung program (SIGSTOP) whose port another process keeps beating on is still killed about 10 s
// after its own last heartbeat, and started again; its own heartbeats count before and after.
class SupervisorSpoofed : public ::testing::TestWithParam<bool> {};

TEST_P(SupervisorSpoofed, HungProgramIsRestartedWhileAnotherProcessBeats) {
    const bool panel = GetParam();
    SupervisedRun run;
    const std::string name = panel ? run.panel_name() : run.engine_name();
    run.link_program(name, built_program(panel ? "panelui" : "mediacore"));
    ASSERT_TRUE(run.start()) << run.output();
    // The supervisor starts the program (and again, should a loaded machine delay its first
    // heartbeat past 10 s). Its own heartbeat counts: the connection's first bytes make a
    // heartbeat line, and its counter then stays low for six ticks in a row while the other
    // program's (nothing runs of it) climbs and shows the tick's line every second.
    const auto beating = [&] {
        if (heartbeat_lines(run.output(), panel) == 0) return false;
        const auto ticks = run.ticks();
        if (ticks.size() < 6) return false;
        for (size_t i = ticks.size() - 6; i < ticks.size(); ++i)
            if ((panel ? ticks[i].panel : ticks[i].engine) > 3) return false;
        return true;
    };
    ASSERT_TRUE(wait_until(beating, std::chrono::seconds(120))) << run.output();
    const std::vector<pid_t> running = pids_named(name);
    ASSERT_EQ(running.size(), 1u) << run.output();
    const pid_t program = running.front();

    Spoofer spoofer(panel ? run.panel_port() : run.engine_port());
    ASSERT_TRUE(spoofer.connected());
    ASSERT_TRUE(wait_until([&] { return run.output_has("heartbeat not counted: \"Hello"); },
                           std::chrono::seconds(10)))
        << run.output();
    const size_t lines_before = heartbeat_lines(run.output(), panel);
    kill(program, SIGSTOP);
    const auto stopped = Clock::now();
    ASSERT_TRUE(
        wait_until([&] { return !process_runs_as(program, name); }, std::chrono::seconds(40)))
        << "not killed in 40 s under a spoofed heartbeat\n"
        << run.output();
    const double after = seconds_since(stopped);
    std::printf("hung program killed %.1f s after SIGSTOP under a spoofed heartbeat\n", after);
    // Killed at the tenth tick without a counted heartbeat, never sooner: the count tells, not
    // the clock (a loaded machine may have held the program's last "Hello" back before the stop).
    int most = 0;
    for (const auto& tick : run.ticks())
        most = std::max(most, panel ? tick.panel : tick.engine);
    EXPECT_EQ(most, 10) << run.output();
    EXPECT_LE(after, 16.0);
    const std::string prefix = panel ? "xerlo " : "";
    EXPECT_TRUE(run.output_has(prefix + "pid = " + std::to_string(program) + "\r\n"))
        << run.output();
    EXPECT_TRUE(wait_until([&] {
        return run.output_has(prefix + "kill: " + std::to_string(program) + "\n");
    })) << run.output();
    // The story names the sender: this test process.
    const std::string story = file_text(run.root() + "/tmp/appliance.log");
    EXPECT_NE(story.find("bytes from pid " + std::to_string(getpid())), std::string::npos) << story;
    EXPECT_NE(story.find("not counted"), std::string::npos) << story;

    // Started again, and the new process's heartbeats count (a new connection's first bytes make
    // a heartbeat line).
    EXPECT_TRUE(wait_until([&] { return heartbeat_lines(run.output(), panel) > lines_before; },
                           std::chrono::seconds(90)))
        << run.output();
    const std::vector<pid_t> again = pids_named(name);
    ASSERT_FALSE(again.empty());
    EXPECT_NE(again.front(), program);
}

INSTANTIATE_TEST_SUITE_P(Programs, SupervisorSpoofed, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Panel" : "Engine"; });

// A flood of bytes on a heartbeat port reaches the log as a bounded summary: a few lines a second
// of at most a short excerpt, never the bytes themselves.
TEST(Supervisor, FloodOnAHeartbeatPortKeepsTheLogSmall) {
    SupervisedRun run;
    ASSERT_TRUE(run.start()) << run.output();
    const int fd = tcp_connect_loopback(run.engine_port());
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
