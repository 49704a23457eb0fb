#include "panelui/app/main_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/virtual_clock.h"
#include "panelui/app/startup.h"
#include "panelui/engine/indicator_blink.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/runtime/loop_wake.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/startup_clock.h"

namespace {

int g_timer_runs = 0;
void count_timer() {
    ++g_timer_runs;
}
void slow_timer() {
    VirtualClock::advance(60);
}

TEST(MainLoop, PassRunsDueSoftTimers) {
    VirtualClock clock;
    soft_timer_start(count_timer, 100);
    main_loop_pass();
    EXPECT_EQ(g_timer_runs, 0);
    VirtualClock::advance(100);
    main_loop_pass();
    EXPECT_EQ(g_timer_runs, 1);
}

TEST(MainLoop, EachPassStampsItsStart) {
    VirtualClock clock(500000);
    startup_clock_reset();
    EXPECT_EQ(main_loop_tick_get(), 0u);
    main_loop_pass();
    EXPECT_EQ(main_loop_tick_get(), 500000u);
    VirtualClock::advance(250);
    main_loop_pass();
    EXPECT_EQ(main_loop_tick_get(), 500250u);
}

TEST(MainLoop, SlowPassIsReported) {
    VirtualClock clock;
    main_loop_pass();  // the first pass reports the disk state (the output page's task)
    testing::internal::CaptureStdout();
    main_loop_pass();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    soft_timer_start(slow_timer, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(main_loop_pass(), 60u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "time out = 60\n");
}

TEST(IndicatorBlink, RunsOncePerSecond) {
    // Minutes after the clocks of the loop tests, whose passes tick the indicators too.
    VirtualClock clock(5000000);
    EXPECT_TRUE(indicator_blink_tick());
    VirtualClock::advance(999);
    EXPECT_FALSE(indicator_blink_tick());
    VirtualClock::advance(1);
    EXPECT_TRUE(indicator_blink_tick());
    EXPECT_FALSE(indicator_blink_tick());
}

TEST(Startup, LateInitRaisesTheStartupDoneFlag) {
    VirtualClock clock(50000);
    startup_clock_reset();
    EXPECT_FALSE(since_startup_elapsed(0));
    // The late init also starts threads whose waits move the virtual clock, so only the flag is
    // checked here; the clock itself below.
    const std::string url = "rtmp://example.test/live/key";
    page_output_stream_url_set(2, url.data(), url.size());
    page_output_stream_url_enable_set(2, 1);
    startup_late_init();
    EXPECT_TRUE(startup_done());
    EXPECT_TRUE(since_startup_elapsed(0));
    EXPECT_STREQ(page_output_stream_url_get(2), kStreamUrlPlaceholder)
        << "the late init resets the four stream destinations";
    EXPECT_EQ(page_output_stream_url_enable_get(2), 0);
}

TEST(Startup, DoneMarkStartsTheStartupClock) {
    VirtualClock clock(50000);
    startup_clock_reset();
    startup_done_mark();
    EXPECT_TRUE(since_startup_elapsed(0));
    EXPECT_FALSE(since_startup_elapsed(3000));
    VirtualClock::advance(3000);
    EXPECT_TRUE(since_startup_elapsed(3000));
    EXPECT_EQ(ms_since_startup(), 3000u);
}

TEST(Startup, StartupClockStartsOnFirstAskWhenNotYetDone) {
    VirtualClock clock(70000);
    startup_clock_reset();
    EXPECT_EQ(ms_since_startup(), 0u);
    VirtualClock::advance(250);
    EXPECT_EQ(ms_since_startup(), 250u);
    EXPECT_FALSE(since_startup_elapsed(0));  // the flag is still down
}

// After input the loop keeps its 1 ms pace; idle, it sleeps until the next soft timer, at most
// 10 ms (the display's refresh period).
TEST(MainLoop, WaitFollowsInputAndTheNextTimer) {
    VirtualClock clock(800000);
    soft_timer_table().clear();
    const uint32_t input = 800000;
    EXPECT_EQ(main_loop_wait_ms(input), 1u);
    VirtualClock::advance(299);
    EXPECT_EQ(main_loop_wait_ms(input), 1u) << "within 300 ms of the input";
    VirtualClock::advance(1);
    EXPECT_EQ(main_loop_wait_ms(input), 10u);
    soft_timer_start(count_timer, 4);
    EXPECT_EQ(main_loop_wait_ms(input), 4u);
    VirtualClock::advance(4);
    EXPECT_EQ(main_loop_wait_ms(input), 0u) << "a due timer: no sleep";
    soft_timer_table().clear();
}

// A producer on another thread ends the loop's sleep at once.
TEST(MainLoop, HandedOverInputEndsTheWait) {
    const uint64_t seen = loop_wake_count();
    std::thread producer([] {
        // A moment later, so that the note usually ends a real sleep; a note that comes before
        // the wait ends it as well (the count has moved), so the pause decides nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop_wake_note();
    });
    const auto start = std::chrono::steady_clock::now();
    loop_wake_wait(seen, 60000);
    const auto waited = std::chrono::steady_clock::now() - start;
    producer.join();
    EXPECT_LT(waited, std::chrono::seconds(30)) << "woken, not timed out";
    EXPECT_GT(loop_wake_count(), seen);
}

}  // namespace
