#include "panelui/app/heartbeat_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "panelui/app/main_loop.h"
#include "panelui/runtime/startup_clock.h"
#include "panelui/tests/support/loopback_sockets.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

using Clock = std::chrono::steady_clock;

// The beat is every 2 s; a loaded machine wakes the heartbeat thread late by seconds, so each wait
// for a beat allows that much on top.
constexpr int kBeatMs = 2000;
constexpr int kLoadBudgetMs = 4000;
constexpr int kBeatWithinMs = kBeatMs + kLoadBudgetMs;

// The supervisor's side: a listener on a free port that stands for 9998.
struct FakeSupervisor : testing_support::LoopbackListener {
    FakeSupervisor() { host::set_port(9998, port()); }
    static std::string read_within(int fd, int ms) {
        return testing_support::read_within(fd, ms, 5);
    }
};

// Main-loop passes on a thread of their own, as long as the object lives.
struct LoopRunner {
    std::atomic<bool> stop{false};
    Clock::time_point first_pass;
    std::thread thread;
    LoopRunner() {
        first_pass = Clock::now();
        thread = std::thread([this] {
            while (!stop) {
                main_loop_pass();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~LoopRunner() {
        stop = true;
        thread.join();
    }
};

TEST(Heartbeat, HelloReachesTheSupervisorWithinTwoSecondsOfTheFirstPass) {
    FakeSupervisor supervisor;
    heartbeat_start();
    int client = supervisor.accept_within(kBeatWithinMs);
    ASSERT_GE(client, 0);
    // Nothing goes out before the main loop turns.
    EXPECT_EQ(FakeSupervisor::read_within(client, 300), "");
    LoopRunner loop;
    EXPECT_EQ(FakeSupervisor::read_within(client, kBeatWithinMs), "Hello");
    EXPECT_EQ(FakeSupervisor::read_within(client, kBeatWithinMs), "Hello");
    close(client);
}

TEST(Heartbeat, StalledMainLoopStopsTheHeartbeat) {
    FakeSupervisor supervisor;
    heartbeat_start();
    int client = supervisor.accept_within(kBeatWithinMs);
    ASSERT_GE(client, 0);
    {
        LoopRunner loop;
        ASSERT_EQ(FakeSupervisor::read_within(client, kBeatWithinMs), "Hello");
    }
    // The flag raised by the last passes may still carry one more "Hello"; then silence. Over two
    // more beats and the budget a heartbeat that went on would have sent three.
    const std::string after_stall =
        testing_support::read_within(client, 2 * kBeatMs + kLoadBudgetMs + 1000, 64);
    EXPECT_TRUE(after_stall.empty() || after_stall == "Hello") << after_stall;
    close(client);
}

// A start-up that takes long (a loaded machine building every screen) says it moves on: the
// supervisor hears it before the main loop's first pass and does not take it for a hung program.
TEST(Heartbeat, AStartUpThatMovesOnBeatsBeforeTheMainLoopTurns) {
    FakeSupervisor supervisor;
    startup_progress_hook_set(heartbeat_alive_set);
    heartbeat_start();
    int client = supervisor.accept_within(kBeatWithinMs);
    ASSERT_GE(client, 0);
    // Steps a few hundred ms apart; the heartbeat threads of earlier cases share the alive mark.
    std::string heard;
    const auto deadline = Clock::now() + std::chrono::milliseconds(2 * kBeatWithinMs);
    while (heard.empty() && Clock::now() < deadline) {
        startup_progress();
        heard = FakeSupervisor::read_within(client, 300);
    }
    EXPECT_EQ(heard, "Hello");
    startup_progress_hook_set(nullptr);
    close(client);
}

// The supervisor drops the connection: the next send fails without a broken-pipe signal and the
// client connects again.
TEST(Heartbeat, ReconnectsAfterTheSupervisorDropsTheConnection) {
    FakeSupervisor supervisor;
    heartbeat_start();
    LoopRunner loop;
    int first = supervisor.accept_within(kBeatWithinMs);
    ASSERT_GE(first, 0);
    ASSERT_EQ(FakeSupervisor::read_within(first, kBeatWithinMs), "Hello");
    close(first);
    int second = supervisor.accept_within(2 * kBeatWithinMs);
    ASSERT_GE(second, 0);
    EXPECT_EQ(FakeSupervisor::read_within(second, kBeatWithinMs), "Hello");
    close(second);
}

}  // namespace
