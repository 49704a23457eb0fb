// The tips pop-up: kinds, their timers, replacement, tips posted from other threads, and the
// operations no caller reaches yet (cancel, title, file size).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/time_util.h"
#include "panelui/gui/pages/page_hooks.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/runtime/soft_timers.h"
#include "platform/testing/sandbox.h"

namespace {

// Checks the tips pop-up through its state alone: which kind is up, what it shows and when it
// closes or changes. Time is a counter that advance moves before running the soft timers, so
// seconds of waiting pass at once and expiry can be tested to the millisecond. The fixture resets
// the tip state around its tests, while the counter keeps rising from one test to the next. Tips
// from a worker thread take a second path, a queue that has no effect until it is drained.
uint64_t g_tips_clock = 7000000;
uint64_t tips_test_clock() {
    return g_tips_clock;
}

class TipsPage : public ::testing::Test {
  protected:
    // The test clock is installed before the reset and removed after the last one, so both resets
    // run on test time.
    void SetUp() override {
        set_test_clock(tips_test_clock);
        page_tips_state_reset();
    }
    void TearDown() override {
        page_tips_state_reset();
        set_test_clock(nullptr);
        // The update hook is shared state, so an empty function replaces the counter that a test
        // may have left there.
        page_hooks().firmware_update_usb_start = [] {};
    }
    // The clock moves first, so timers falling due within ms are seen as expired by this one run.
    // A timer started during the run counts from the new time, so the tip that follows needs its
    // own advance.
    void advance(uint32_t ms) {
        g_tips_clock += ms;
        soft_timer_run();
    }
};

TEST_F(TipsPage, KindsShowTheirTitleAndText) {
    struct Case {
        int kind;
        const char* title;
        const char* text;
        uint32_t colour;
        lv_coord_t y;
    } cases[] = {
        {1, "", "USB DISK not found!", 0xFF2FDA64, 36},
        {2, "Record", "Start recording...", 0xFF2FDA64, 36},
        {3, "Record", "Please wait!Saving...", 0xFF2FDA64, 36},
        {4, "Record", "Stop", 0xFF2FDA64, 36},
        {5, "Update", "caller's text", 0xFF2FDA64, 36},
        {6, "Keypad Locked!", "Long press the MENU key to unlock", 0xFFFF0000, 171},
        {7, "Keypad Unlocked!", "", 0xFF2FDA64, 171},
    };
    // The same caller's text goes to every kind, but only kind 5 shows it; the others bring their
    // own. Each tip replaces the one before without a reset, so a colour or position left over
    // from the previous kind would show up here.
    for (const Case& c : cases) {
        page_tips_show_items(c.kind, "caller's text", 0, 0);
        const TipsShown& s = page_tips_shown();
        EXPECT_EQ(page_tips_type_get(), c.kind);
        EXPECT_EQ(s.title, c.title) << c.kind;
        EXPECT_EQ(s.text, c.text) << c.kind;
        EXPECT_EQ(s.title_colour, c.colour) << c.kind;
        EXPECT_EQ(s.title_y, c.y) << c.kind;
        EXPECT_FALSE(s.button_shown);
    }
}

TEST_F(TipsPage, TimersCloseTipsAndSavingBecomesStop) {
    page_tips_show_items(2, "", 0, 0);
    // One millisecond short of the limit the tip is still up; the next millisecond closes it,
    // which pins the limit exactly.
    advance(kTipShortMs - 1);
    EXPECT_EQ(page_tips_type_get(), 2);
    advance(1);
    EXPECT_EQ(page_tips_type_get(), 0);

    page_tips_show_items(3, "", 0, 0);
    advance(kTipSavingMs);
    EXPECT_EQ(page_tips_type_get(), 4);
    EXPECT_EQ(page_tips_shown().text, "Stop");
    // "Stop" is a tip with a close time of its own, counted from the moment it replaced the saving
    // tip.
    advance(kTipShortMs);
    EXPECT_EQ(page_tips_type_get(), 0);
}

TEST_F(TipsPage, ReplacedSavingTipStillEndsButNeverHidesAnUpdateTip) {
    page_tips_show_items(3, "", 0, 0);
    advance(1000);
    page_tips_show_items(1, "", 0, 0);  // replaces it; its close timer runs
    // Together with the first 1000 ms this makes exactly kTipSavingMs since the saving tip
    // appeared, so its timer fires although another tip has taken its place.
    advance(kTipSavingMs - 1000);
    EXPECT_EQ(page_tips_type_get(), 4) << "the replaced saving tip still turns into Stop";

    page_tips_show_items(3, "", 0, 0);
    // The saving timer is still pending when the update tip comes up. On expiry it must leave kind
    // 5 alone, or a running update would be covered by "Stop".
    page_tips_show_items(5, "Updating", 0, 1);
    advance(kTipSavingMs);
    EXPECT_EQ(page_tips_type_get(), 5);
    EXPECT_EQ(page_tips_shown().text, "Updating");
}

TEST_F(TipsPage, UpdateButtonStartsTheUsbUpdate) {
    // Static, so the lambda can count without capturing anything; set to 0 again because a static
    // keeps its value if the test runs twice in one process.
    static int started = 0;
    started = 0;
    page_hooks().firmware_update_usb_start = [] { ++started; };
    page_tips_show_items(5, "New firmware found", 0, 1);
    EXPECT_TRUE(page_tips_shown().button_shown);
    EXPECT_EQ(page_tips_shown().button, "Update");
    // The handler is called directly, as no screen exists here. It has to start the update once
    // and swap the button for the spinner.
    page_tips_btn_event();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(page_tips_shown().text, "Updating... Please wait a few minutes");
    EXPECT_TRUE(page_tips_shown().spinner);
    EXPECT_FALSE(page_tips_shown().button_shown);
    page_tips_show_items(2, "", 0, 0);
    page_tips_btn_event();  // only kind 5 reacts
    EXPECT_EQ(started, 1);
}

TEST_F(TipsPage, LongTextIsCut) {
    // 600 characters exceed the limit, so what is kept must be exactly kTipTextMax long.
    page_tips_show_items(5, std::string(600, 'x').c_str(), 0, 0);
    EXPECT_EQ(page_tips_last_text().size(), kTipTextMax);
}

TEST_F(TipsPage, WorkerTipsRunOnTheMainThreadWithTheirOwnCopy) {
    std::thread worker([] {
        std::string text = "Downloading 10%";
        // Both calls are only queued. By the time the queue is drained the worker's string has
        // been overwritten and destroyed, so a queued pointer would be left dangling.
        page_tips_post_set_text(text.c_str());
        page_tips_post_show_items(5, text.c_str(), 1, 0);
        text.assign("overwritten");  // the queued call carries its own copy
    });
    // Joining first guarantees that both posts are in the queue, so the type still being 0 proves
    // they wait for the drain and are not merely late.
    worker.join();
    EXPECT_EQ(page_tips_type_get(), 0) << "nothing happens before the main thread drains";
    page_tips_queue_drain();
    EXPECT_EQ(page_tips_type_get(), 5);
    EXPECT_EQ(page_tips_shown().text, "Downloading 10%");
}

// Operations no caller reaches yet.
// Cancelling keeps the tip up past its close time; the saving tip still turns into "Stop".
TEST_F(TipsPage, CancelPendingStopsOnlyTheClose) {
    page_tips_show_items(2, "", 0, 0);
    page_tips_cancel_pending();
    // A full second past the close time, so a close that was only delayed a little would be caught
    // too.
    advance(kTipShortMs + 1000);
    EXPECT_EQ(page_tips_type_get(), 2) << "not closed";

    page_tips_show_items(3, "", 0, 0);
    page_tips_cancel_pending();
    // The change from saving to "Stop" runs on a separate timer that the cancel leaves alone.
    advance(kTipSavingMs);
    EXPECT_EQ(page_tips_type_get(), 4);
    EXPECT_EQ(page_tips_shown().text, "Stop");
}

TEST_F(TipsPage, TitleRecordAlone) {
    page_tips_show_items(1, "", 0, 0);
    // Kind 1 starts without a title, so the "Record" seen below can only come from the call under
    // test.
    ASSERT_EQ(page_tips_shown().title, "");
    page_tips_title_record();
    EXPECT_EQ(page_tips_shown().title, "Record");
    EXPECT_EQ(page_tips_shown().text, "USB DISK not found!") << "the text stays";
}

// Uses no fixture, since a file's size depends on neither the clock nor the tip state. An empty
// file gives 0 and a missing one -1, so callers can tell them apart; an empty path and a null
// pointer also give -1.
TEST(TipsFileSize, SizeOrMinusOne) {
    testing_support::SandboxRoot root;
    root.write("tmp/five.bin", "12345");
    root.write("tmp/empty.bin", "");
    const std::string base = root.path();
    const struct {
        std::string path;
        long long size;
    } cases[] = {{base + "/tmp/five.bin", 5},
                 {base + "/tmp/empty.bin", 0},
                 {base + "/tmp/missing.bin", -1},
                 {"", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(page_tips_file_size(c.path.c_str()), c.size) << c.path;
    EXPECT_EQ(page_tips_file_size(nullptr), -1);
    // Existence does not depend on the size: a file of 0 bytes still counts.
    EXPECT_TRUE(file_exists((base + "/tmp/empty.bin").c_str()));
    EXPECT_FALSE(file_exists((base + "/tmp/missing.bin").c_str()));
}

}  // namespace
