// The command thread's loop: it sleeps until its next due work and is woken by every producer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "common/virtual_clock.h"
#include "mediacore/commands/command_thread.h"
#include "mediacore/runtime/command_loop_wake.h"
#include "mediacore/runtime/engine_soft_timers.h"
#include "mediacore/tests/support/cmd_test_harness.h"

namespace {

using cmd_test::frame_text_of;
using cmd_test::Harness;
using cmd_test::request_of;
using cmd_test::sender;

constexpr uint32_t kCap = 1000;
constexpr uint64_t kT0 = 5000000;
const uint64_t kLoopPanel = sender(7400);

void timer_noop() {}

// The loop's state as the engine starts it, on the test's clock and without timers.
struct LoopFixture {
    LoopFixture() { fresh(); }
    ~LoopFixture() { fresh(); }
    static void fresh() {
        engine_soft_timers().clear();
        command_loop_reset();
    }
};

// What the loop waits for after one pass at kT0, something armed, `advance` ms and (when `pass`)
// one more pass.
TEST(CommandLoopWait, SleepsUntilTheFirstDueWork) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> arm;
        int64_t advance;  // may set the clock back
        bool pass;
        uint32_t wait;
    };
    const auto nothing = [](Harness&) {};
    const auto timer = [](uint32_t delay) {
        return [delay](Harness&) { engine_soft_timers().start(timer_noop, delay); };
    };
    // A frame announcing 10 bytes of which 3 came.
    const auto payload = [](Harness& h) {
        h.send(kLoopPanel, frame_text_of(0xE0, 0x01, 0x05, 10, 0) + "abc");
    };
    // A frame announcing more than the buffer holds: refused at once, the rest of its datagram
    // dropped with it, so nothing of it is waited for.
    const auto refused = [](Harness& h) {
        h.send(kLoopPanel, frame_text_of(0xE0, 0x01, 0x05, 0x88, 0x13) + "abc");
    };
    const Case cases[] = {
        {"idle: the once-a-second ticks", nothing, 0, false, 1000},
        {"idle, 400 ms on", nothing, 400, false, 600},
        {"the ticks are due", nothing, 1000, false, 0},
        {"a timer before the ticks", timer(300), 0, false, 300},
        {"the timer 120 ms on", timer(300), 120, false, 180},
        {"the timer is due", timer(300), 300, false, 0},
        {"a timer after the ticks", timer(5000), 0, false, 1000},
        {"a timer armed with no delay", timer(0), 0, false, 0},
        {"a payload's time limit", payload, 1700, true, kPayloadTimeMs - 1700},
        {"a refused payload: nothing to wait for", refused, 400, false, 600},
        {"the status log step", nothing, 59500, true, 500},
        {"the clock set back: look again at the bound", timer(300), -5000, true, kCap},
    };
    for (const Case& c : cases) {
        Harness h;
        VirtualClock clock(kT0);
        LoopFixture loop;
        ASSERT_TRUE(command_loop_work()) << c.name;
        c.arm(h);
        VirtualClock::set(kT0 + c.advance);
        if (c.pass) command_loop_work();
        EXPECT_EQ(command_loop_wait_ms(kCap), c.wait) << c.name;
    }
}

// While the single-channel lock is held the next pass starts at once.
TEST(CommandLoopWait, NoSleepWhileTheChannelLockIsHeld) {
    Harness h;
    VirtualClock clock(kT0);
    LoopFixture loop;
    channel_lock_set(static_cast<uint32_t>(kT0), 0);
    EXPECT_FALSE(command_loop_work());
    EXPECT_EQ(command_loop_wait_ms(kCap), 0u);
    VirtualClock::advance(5000);  // the lock runs out
    EXPECT_TRUE(command_loop_work());
    EXPECT_EQ(command_loop_wait_ms(kCap), 1000u);
}

std::atomic<int> g_fired{0};
void timer_count() {
    ++g_fired;
}

// Passes as the virtual clock steps by exactly the waits the loop asks for: a timer runs in the
// pass at its time, neither before nor after.
TEST(CommandLoopWait, TimerRunsInThePassAtItsTime) {
    Harness h;
    VirtualClock clock(kT0);
    LoopFixture loop;
    g_fired = 0;
    command_loop_work();
    engine_soft_timers().start(timer_count, 2500);
    uint64_t slept = 0;
    while (g_fired == 0 && slept < 10000) {
        const uint32_t wait = command_loop_wait_ms(kCap);
        ASSERT_GT(wait, 0u) << "nothing is due before the timer";
        VirtualClock::advance(wait);
        slept += wait;
        command_loop_work();
    }
    EXPECT_EQ(g_fired, 1);
    EXPECT_EQ(slept, 2500u);
}

// The loop on a thread of its own, as the engine runs it, until the test ends.
class LoopThread {
  public:
    LoopThread()
        : thread_([this] {
              while (!stop_)
                  command_loop_pass();
          }) {}
    ~LoopThread() {
        stop_ = true;
        command_loop_wake_note();
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The loop sleeps in a long wait (nothing due for half a second or more).
bool sleeping_long() {
    return testing_support::wait_until([] {
        const CommandLoopStats s = command_loop_stats();
        return s.passes > 0 && s.last_wait_ms >= 500;
    });
}

int64_t steady_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<int64_t> g_armed_us{0};
std::atomic<int64_t> g_fired_us{0};
std::atomic<uint32_t> g_wait_before_fire{0};
void timer_stamp() {
    g_fired_us = steady_us();
    g_wait_before_fire = command_loop_stats().last_wait_ms;
}
// Run by the loop's first pass: the table has no lock, so timers are armed on the loop's thread,
// as the engine's handlers arm theirs.
void timer_arm_200() {
    g_armed_us = steady_us();
    engine_soft_timers().start(timer_stamp, 200);
}

// Arming a timer wakes the loop, which may be asleep until the timers it knew of.
TEST(CommandLoopWake, ArmingATimerWakesTheLoop) {
    LoopFixture fixture;
    const uint64_t seen = command_loop_wake_count();
    engine_soft_timers().start(timer_noop, 60000);
    EXPECT_TRUE(command_loop_wake_wait(seen, 0));
}

// A timer armed by a pass is run when its time has come: the loop sleeps until then (no longer,
// no shorter) and needs no other wake.
TEST(CommandLoopThread, TimerFiresAtItsTime) {
    Harness h;
    LoopFixture fixture;
    g_fired_us = 0;
    engine_soft_timers().start(timer_arm_200, 0);
    LoopThread loop;
    ASSERT_TRUE(testing_support::wait_until([] { return g_fired_us.load() != 0; }));
    // The timers count whole milliseconds of the wall clock: at most one less in steady time.
    EXPECT_GE(g_fired_us - g_armed_us, 199 * 1000) << "not before its time";
    EXPECT_LE(g_wait_before_fire.load(), 200u) << "the loop slept until the timer, no longer";
    RecordProperty("fired_after_us", std::to_string(g_fired_us - g_armed_us));
}

// A request that comes while the loop sleeps long ends the sleep and is answered in that pass.
TEST(CommandLoopThread, RequestWakesTheSleepingLoop) {
    Harness h;
    LoopFixture fixture;
    LoopThread loop;
    ASSERT_TRUE(sleeping_long());
    const uint64_t woken = command_loop_stats().woken;
    h.feed(kLoopPanel, request_of(0xE1, 0x01, 0x00, "{}", 0x31));
    EXPECT_TRUE(testing_support::wait_until([&] { return !h.answers(kLoopPanel).empty(); }));
    EXPECT_GT(command_loop_stats().woken, woken) << "woken by the request, not by its time";
}

// Bytes written into the local in-pipe wake the loop, which hands them to a channel of their own.
TEST(CommandLoopThread, LocalPipeWriteWakesTheSleepingLoop) {
    Harness h;
    LoopFixture fixture;
    local_pipe_init();
    LoopThread loop;
    ASSERT_TRUE(sleeping_long());
    const uint64_t woken = command_loop_stats().woken;
    const std::string bytes = frame_text_of(0x00, 0, 0, 0, 0);
    testing::internal::CaptureStdout();
    local_pipe_write_in(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const bool taken = testing_support::wait_until([] {
        for (int i = 0; i < kCommandChannels; ++i)
            if (cmd_channel_owner(i).type == kSourcePipe && cmd_channel_last_time(i) != 0)
                return true;
        return false;
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(taken);
    EXPECT_NE(out.find("udpReceiveTask len = 19"), std::string::npos) << out;
    EXPECT_GT(command_loop_stats().woken, woken);
}

}  // namespace
