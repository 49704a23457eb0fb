// The wake rule between an output's producers and its thread: which unit wakes a sleeping
// consumer, how long a sound frame may wait for a picture, and that a consumer takes a burst in
// one pass.
#include "mediacore/outputs/h264/handoff_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/testing/sandbox.h"

namespace {

using testing_support::wait_until;

constexpr uint32_t kHold = 40;

struct RuleCase {
    const char* name;
    bool took_before;  // the last pass took something: media flows
    HandoffUnit unit;
    uint32_t bound;  // the sleep's bound, 0 none
    bool wakes;
};

TEST(HandoffRule, WhichUnitWakesWhichSleep) {
    const RuleCase cases[] = {
        {"a picture wakes a consumer that waits for the next picture", true, HandoffUnit::Picture,
         kHold, true},
        {"sound waits for the next picture, at most the hold", true, HandoffUnit::Sound, kHold,
         false},
        {"a stop or request wakes at once", true, HandoffUnit::Request, kHold, true},
        {"after a quiet spell a picture wakes", false, HandoffUnit::Picture, 0, true},
        {"after a quiet spell sound wakes too: nothing else would", false, HandoffUnit::Sound, 0,
         true},
        {"after a quiet spell a stop wakes", false, HandoffUnit::Request, 0, true},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        HandoffRule rule(kHold);
        rule.took(c.took_before ? 3 : 0);
        EXPECT_EQ(rule.begin_sleep(), c.bound);
        EXPECT_EQ(rule.wakes_for(c.unit), c.wakes);
        // A sleep is ended once: the next producer finds the consumer awake. A sleep that a
        // sound frame left alone still ends with the picture that follows.
        EXPECT_EQ(rule.wakes_for(HandoffUnit::Picture), !c.wakes);
    }
}

TEST(HandoffRule, ABusyConsumerIsNeverWoken) {
    HandoffRule rule(kHold);
    for (HandoffUnit unit : {HandoffUnit::Picture, HandoffUnit::Sound, HandoffUnit::Request})
        EXPECT_FALSE(rule.wakes_for(unit));
}

TEST(HandoffRule, APassThatTookNothingEndsTheBound) {
    HandoffRule rule(kHold);
    rule.took(1);
    EXPECT_EQ(rule.begin_sleep(), kHold);
    rule.sleeping = false;
    rule.took(0);  // the bound ran out with nothing queued
    EXPECT_EQ(rule.begin_sleep(), 0u);
}

// One consumer thread over a queue of units, as the outputs use the gate.
struct Consumer {
    explicit Consumer(uint32_t hold) : gate(hold) {}
    ~Consumer() {
        stop_now();
        if (thread.joinable()) thread.join();
    }

    void start() {
        thread = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                gate.wait(lock, [this] { return stop || !queue.empty(); });
                if (stop) break;
                passes.push_back(queue.size());
                gate.took(queue.size());
                taken += queue.size();
                queue.clear();
            }
            ended = true;
        });
    }
    void push(HandoffUnit unit) {
        gate.hand_over(mutex, unit, [&] {
            queue.push_back(unit);
            return true;
        });
    }
    void stop_now() {
        gate.hand_over(mutex, HandoffUnit::Request, [&] {
            stop = true;
            return true;
        });
    }
    bool sleeping() {
        std::lock_guard<std::mutex> lock(mutex);
        return gate.sleeping();
    }
    std::vector<size_t> passes_seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return passes;
    }

    HandoffGate gate;
    std::mutex mutex;
    std::deque<HandoffUnit> queue;
    std::vector<size_t> passes;  // units taken per pass
    bool stop = false;
    std::atomic<size_t> taken{0};
    std::atomic<bool> ended{false};
    std::thread thread;
};

// Brings the consumer to media flowing (one pass taken) and asleep again.
void flowing_and_asleep(Consumer& c) {
    c.push(HandoffUnit::Picture);
    ASSERT_TRUE(wait_until([&] { return c.taken == 1 && c.sleeping(); }));
}

TEST(HandoffGate, SoundRidesWithTheNextPictureInOnePass) {
    Consumer c(3600 * 1000);  // no bound runs out during the test
    c.start();
    flowing_and_asleep(c);
    const uint64_t wakes = c.gate.wakes();
    for (int i = 0; i < 3; ++i)
        c.push(HandoffUnit::Sound);
    EXPECT_EQ(c.gate.wakes(), wakes);  // no call into the kernel for sound
    c.push(HandoffUnit::Picture);
    EXPECT_EQ(c.gate.wakes(), wakes + 1);
    ASSERT_TRUE(wait_until([&] { return c.taken == 5; }));
    EXPECT_EQ(c.passes_seen(), (std::vector<size_t>{1, 4}));
}

// Sound only (no picture comes): each frame still goes, at the latest when the bound runs out.
TEST(HandoffGate, SoundAloneStillFlows) {
    Consumer c(20);
    c.start();
    flowing_and_asleep(c);
    for (size_t i = 1; i <= 5; ++i) {
        c.push(HandoffUnit::Sound);
        ASSERT_TRUE(wait_until([&] { return c.taken == 1 + i; }));
    }
}

TEST(HandoffGate, SoundAfterAQuietSpellWakesAtOnce) {
    Consumer c(3600 * 1000);
    c.start();
    ASSERT_TRUE(wait_until([&] { return c.sleeping(); }));  // nothing taken yet: no bound
    c.push(HandoffUnit::Sound);
    EXPECT_EQ(c.gate.wakes(), 1u);
    EXPECT_TRUE(wait_until([&] { return c.taken == 1; }));
}

TEST(HandoffGate, AStopWakesAConsumerThatWaitsForAPicture) {
    Consumer c(3600 * 1000);
    c.start();
    flowing_and_asleep(c);
    c.stop_now();
    EXPECT_TRUE(wait_until([&] { return c.ended.load(); }));
}

TEST(HandoffGate, ManyProducersLoseNoWake) {
    Consumer c(3600 * 1000);
    c.start();
    constexpr int kEach = 2000;
    std::thread pictures([&] {
        for (int i = 0; i < kEach; ++i)
            c.push(HandoffUnit::Picture);
    });
    std::thread sound([&] {
        for (int i = 0; i < kEach; ++i)
            c.push(HandoffUnit::Sound);
    });
    pictures.join();
    sound.join();
    // Sound queued after the last picture waits for the next one (the bound is an hour here).
    c.push(HandoffUnit::Picture);
    EXPECT_TRUE(wait_until([&] { return c.taken == 2 * kEach + 1; }));
}

}  // namespace
