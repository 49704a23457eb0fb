/*
 * Tests a table of one-shot timers against a virtual clock, so time passes only when a test moves
 * it. Callbacks are plain functions without an argument, so they count their calls in a global
 * array and reach the table through a global pointer that the fixture sets and clears. Due timers
 * fire only inside run(), which walks the slots in order; that order decides whether a timer armed
 * by a callback still runs in the same pass.
 */
#include "common/soft_timer.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "common/virtual_clock.h"

namespace {

// The table has 32 slots. Index 32 is the callback that no longer fits, and counter 33 is also
// used by the callbacks that arm timers themselves.
constexpr int kCallbacks = 34;
int g_calls[kCallbacks];

// Starting the same function again re-arms its timer, so filling the table takes functions that
// are all distinct: one instance per N.
template <int N>
void count_call() {
    ++g_calls[N];
}

// Expands the indices 0 to 33 into an array of pointers to count_call<0> to count_call<33>.
template <int... N>
constexpr std::array<SoftTimerCallback, sizeof...(N)> make_callbacks(
    std::integer_sequence<int, N...>) {
    return {&count_call<N>...};
}
const auto kCallback = make_callbacks(std::make_integer_sequence<int, kCallbacks>());

SoftTimerTable* g_table = nullptr;

struct SoftTimerFixture : ::testing::Test {
    VirtualClock clock{100000};
    SoftTimerTable table{ClockSetBack::Elapsed, SoftTimerTable::NullCallback::AcceptUnused};
    void SetUp() override {
        // The counters are global and would otherwise carry over from the test before.
        std::fill(std::begin(g_calls), std::end(g_calls), 0);
        g_table = &table;
    }
    void TearDown() override { g_table = nullptr; }
};

TEST_F(SoftTimerFixture, RearmingKeepsOneSlotAndRestartsTheDelay) {
    EXPECT_EQ(table.start(kCallback[0], 100), 1);
    VirtualClock::advance(60);
    EXPECT_EQ(table.start(kCallback[0], 100), 1);
    // Now 120 ms after the first start but only 60 after the second, so a delay of 100 that had
    // not been restarted would fire here.
    VirtualClock::advance(60);
    table.run();
    EXPECT_EQ(g_calls[0], 0);  // 60 ms since the re-arm
    // Still one slot: 31 others fit, a 32nd other does not.
    for (int i = 1; i <= 31; ++i)
        EXPECT_EQ(table.start(kCallback[i], 1000), 1);
    EXPECT_EQ(table.start(kCallback[32], 1000), 0);
    // Brings the re-armed timer to exactly 100 ms, which already counts as due.
    VirtualClock::advance(40);
    table.run();
    EXPECT_EQ(g_calls[0], 1);
    table.run();
    EXPECT_EQ(g_calls[0], 1);  // one-shot
}

TEST_F(SoftTimerFixture, FullTableRefusesAndTheArmedStillRun) {
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(table.start(kCallback[i], 10 + i), 1);
    EXPECT_EQ(table.start(kCallback[32], 0), 0);
    EXPECT_EQ(table.armed(kCallback[32]), 0);
    // The delays run from 10 to 41 ms, so this makes the last one due as well.
    VirtualClock::advance(41);
    table.run();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(g_calls[i], 1) << i;
    EXPECT_EQ(g_calls[32], 0);
}

TEST_F(SoftTimerFixture, DelayZeroRunsAtTheNextRun) {
    EXPECT_EQ(table.start(kCallback[0], 0), 1);
    EXPECT_EQ(g_calls[0], 0);
    table.run();
    EXPECT_EQ(g_calls[0], 1);
}

TEST_F(SoftTimerFixture, StopFreesOnlyAnArmedCallback) {
    EXPECT_EQ(table.stop(kCallback[3]), 0);
    table.start(kCallback[3], 5);
    table.start(kCallback[4], 5);
    EXPECT_EQ(table.stop(kCallback[3]), 1);
    EXPECT_EQ(table.armed(kCallback[3]), 0);
    EXPECT_EQ(table.armed(kCallback[4]), 1);
    VirtualClock::advance(5);
    table.run();
    EXPECT_EQ(g_calls[3], 0);
    EXPECT_EQ(g_calls[4], 1);
}

// Callbacks that arm timers from inside the run.
void rearm_self() {
    ++g_calls[33];
    g_table->start(&rearm_self, 0);
}
void arm_callback_1() {
    ++g_calls[33];
    g_table->start(kCallback[1], 0);
}
// Takes its own (freed) slot back first, so the second timer lands after it.
void arm_two() {
    ++g_calls[33];
    g_table->start(kCallback[2], 100000);
    g_table->start(kCallback[1], 0);
}

TEST_F(SoftTimerFixture, CallbackRearmingItselfRunsOncePerPass) {
    table.start(&rearm_self, 0);
    table.run();
    EXPECT_EQ(g_calls[33], 1);
    EXPECT_EQ(table.armed(&rearm_self), 1);
    table.run();
    EXPECT_EQ(g_calls[33], 2);
}

TEST_F(SoftTimerFixture, TimerArmedInALaterSlotRunsInTheSamePass) {
    table.start(&arm_two, 0);  // slot 0
    // The callback puts a long timer into slot 0 and callback 1 into slot 1, which the pass has
    // yet to reach.
    table.run();
    EXPECT_EQ(g_calls[33], 1);
    EXPECT_EQ(g_calls[1], 1);
}

TEST_F(SoftTimerFixture, TimerArmedInAnEarlierSlotWaitsForTheNextPass) {
    table.start(kCallback[2], 100000);  // slot 0
    table.start(&arm_callback_1, 0);    // slot 1
    table.stop(kCallback[2]);           // slot 0 free again: callback 1 lands there
    table.run();
    EXPECT_EQ(g_calls[33], 1);
    // The pass was already at slot 1 when slot 0 was filled.
    EXPECT_EQ(g_calls[1], 0);
    table.run();
    EXPECT_EQ(g_calls[1], 1);
}

TEST_F(SoftTimerFixture, NullCallbackRules) {
    // Reported as started, yet it uses no slot, as the loop below shows.
    EXPECT_EQ(table.start(nullptr, 0), 1);
    table.run();  // nothing to call
    SoftTimerTable engine(ClockSetBack::NotElapsed, SoftTimerTable::NullCallback::Refuse);
    EXPECT_EQ(engine.start(nullptr, 0), 0);
    // The null arm left its slot free: 32 callbacks still fit.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(table.start(kCallback[i], 10), 1) << i;
}

TEST_F(SoftTimerFixture, ClockSetBackRunsOnlyTheControlProgramsTimer) {
    SoftTimerTable engine(ClockSetBack::NotElapsed, SoftTimerTable::NullCallback::Refuse);
    VirtualClock::set(1000);
    table.start(kCallback[0], 5000);
    engine.start(kCallback[1], 5000);
    // 500 ms before the timers were armed, so their delay of 5000 has not passed. The Elapsed
    // table treats the step back as time up and fires; the NotElapsed one keeps waiting.
    VirtualClock::set(500);
    table.run();
    engine.run();
    EXPECT_EQ(g_calls[0], 1);
    EXPECT_EQ(g_calls[1], 0);
}

}  // namespace

// A loop that sleeps until its next timer asks how long that is.
TEST(SoftTimerNext, TimeUntilTheFirstDueTimer) {
    VirtualClock clock{100000};
    SoftTimerTable t(ClockSetBack::Elapsed, SoftTimerTable::NullCallback::AcceptUnused);
    EXPECT_EQ(t.ms_until_next(10), 10u) << "none armed: the cap";
    t.start(kCallback[0], 500);
    t.start(kCallback[1], 7);
    // The nearer of the two timers, unless the cap is smaller.
    EXPECT_EQ(t.ms_until_next(10), 7u);
    EXPECT_EQ(t.ms_until_next(5), 5u);
    VirtualClock::advance(7);
    EXPECT_EQ(t.ms_until_next(10), 0u) << "one is due";
    t.run();
    // The 7 ms timer is gone, and 500 - 7 leaves 493.
    EXPECT_EQ(t.ms_until_next(1000), 493u);
}
