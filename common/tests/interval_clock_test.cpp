// The timers every program shares, on the real clock, while the wall clock is set back and
// forward by an hour and by a day: none is due sooner than its time, and each is due once its time
// has passed. The test runs itself again in a child with the clock preload (clock_shift.h), which
// moves the child's wall clock only.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "common/soft_timer.h"
#include "common/time_util.h"
#include "platform/repeat_limit.h"
#include "platform/testing/child_process.h"
#include "platform/testing/clock_shift.h"
#include "platform/testing/sandbox.h"

namespace {

using namespace testing_support;
using Steady = std::chrono::steady_clock;

constexpr uint32_t kPeriodMs = 1000;
constexpr char kTest[] = "IntervalClock.ASetWallClockHastensAndHoldsBackNoTimer";

std::atomic<bool> g_control_fired{false};
std::atomic<bool> g_engine_fired{false};
void control_timer() {
    g_control_fired = true;
}
void engine_timer() {
    g_engine_fired = true;
}

// Sets this process's wall clock `seconds` ahead of the machine's through the preload's file.
void shift_to(const std::string& file, long long seconds) {
    const std::string next = file + ".next";
    if (FILE* f = std::fopen(next.c_str(), "w")) {
        std::fprintf(f, "%lld\n", seconds);
        std::fclose(f);
    }
    std::rename(next.c_str(), file.c_str());
}

void run_timers_through_clock_sets(const std::string& file) {
    long long shifted = 0;
    for (const ClockSet& s : clock_sets()) {
        SCOPED_TRACE(s.what);
        SoftTimerTable control(ClockSetBack::Elapsed, SoftTimerTable::NullCallback::AcceptUnused);
        SoftTimerTable engine(ClockSetBack::NotElapsed, SoftTimerTable::NullCallback::Refuse);
        g_control_fired = g_engine_fired = false;
        // Each timer's time is counted from a moment just before its own reference was taken:
        // a loaded machine may pause between one reference and the next, and a timer is never
        // early by more than the time its reference took.
        RepeatLimit limit(kPeriodMs);
        uint64_t count = 0;
        const Steady::time_point line_from = Steady::now();
        ASSERT_TRUE(limit.note(now_ms(), &count)) << "a first line is printed at once";
        const Steady::time_point stamp_from = Steady::now();
        const uint32_t stamp = static_cast<uint32_t>(now_ms());
        const Steady::time_point media_from = Steady::now();
        const int64_t media = monotonic_ms();
        const Steady::time_point control_from = Steady::now();
        ASSERT_EQ(control.start(control_timer, kPeriodMs), 1);
        const Steady::time_point engine_from = Steady::now();
        ASSERT_EQ(engine.start(engine_timer, kPeriodMs), 1);
        struct Timer {
            const char* name;
            Steady::time_point from;
            std::function<bool()> due;
            Steady::duration seen_at = Steady::duration::max();
        } timers[] = {
            {"control program's soft timer", control_from,
             [&] { return control.run(), g_control_fired.load(); }},
            {"engine's soft timer", engine_from,
             [&] { return engine.run(), g_engine_fired.load(); }},
            {"control program's elapsed_ms", stamp_from,
             [&] { return elapsed_ms(stamp, kPeriodMs); }},
            {"engine's elapsed_ms", stamp_from,
             [&] { return engine_elapsed_ms(stamp, kPeriodMs); }},
            {"repeat-limited line", line_from, [&] { return limit.note(now_ms(), &count); }},
            {"media time", media_from, [&] { return monotonic_ms() - media >= kPeriodMs; }},
        };
        const time_t wall = time(nullptr);
        shift_to(file, s.seconds);
        // The wall clock moved (the preload reads its file every 20 ms)...
        const long long moved = s.seconds - shifted;
        shifted = s.seconds;
        EXPECT_TRUE(wait_until([&] { return std::llabs(time(nullptr) - wall - moved) <= 5; },
                               std::chrono::seconds(5)))
            << "the wall clock did not follow the shift";
        // ...and every timer is looked at from the start until it is due.
        EXPECT_TRUE(wait_until(
            [&] {
                bool all = true;
                for (Timer& t : timers) {
                    if (t.seen_at == Steady::duration::max() && t.due())
                        t.seen_at = Steady::now() - t.from;
                    all = all && t.seen_at != Steady::duration::max();
                }
                return all;
            },
            std::chrono::seconds(30)));
        for (const Timer& t : timers) {
            // A millisecond's truncation of the stamp aside, never before its time.
            EXPECT_GE(t.seen_at, std::chrono::milliseconds(kPeriodMs - 1)) << t.name;
            EXPECT_NE(t.seen_at, Steady::duration::max()) << t.name << ": never due";
        }
    }
}

TEST(IntervalClock, ASetWallClockHastensAndHoldsBackNoTimer) {
    if (const char* file = std::getenv("PEMO_CLOCK_SHIFT_FILE")) {
        run_timers_through_clock_sets(file);
        return;
    }
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    ClockShift shift;
    TempDir dir;
    ChildProcess child;
    ASSERT_TRUE(child.start({self, std::string("--gtest_filter=") + kTest}, shift.env(),
                            dir.path() + "/child.log"));
    const int status = child.wait_exit(std::chrono::seconds(120));
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << child.output();
    EXPECT_NE(child.output().find("[  PASSED  ] 1 test"), std::string::npos) << child.output();
}

}  // namespace
