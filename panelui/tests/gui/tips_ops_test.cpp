// The tips pop-up's operations that no caller reaches yet: the pending return and close timer
// cancelled together, the "Record" title alone and the file-size query.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/time_util.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/runtime/soft_timers.h"
#include "platform/testing/sandbox.h"

namespace {

uint64_t g_clock = 9000000;
uint64_t test_clock() {
    return g_clock;
}

class TipsOps : public ::testing::Test {
  protected:
    void SetUp() override {
        set_test_clock(test_clock);
        page_tips_state_reset();
    }
    void TearDown() override {
        page_tips_state_reset();
        set_test_clock(nullptr);
    }
    void advance(uint32_t ms) {
        g_clock += ms;
        soft_timer_run();
    }
};

// Cancelling keeps the tip up past its close time; the saving tip still turns into "Stop".
TEST_F(TipsOps, CancelPendingStopsOnlyTheClose) {
    page_tips_show_items(2, "", 0, 0);
    page_tips_cancel_pending();
    advance(kTipShortMs + 1000);
    EXPECT_EQ(page_tips_type_get(), 2) << "not closed";

    page_tips_show_items(3, "", 0, 0);
    page_tips_cancel_pending();
    advance(kTipSavingMs);
    EXPECT_EQ(page_tips_type_get(), 4);
    EXPECT_EQ(page_tips_shown().text, "Stop");
}

TEST_F(TipsOps, TitleRecordAlone) {
    page_tips_show_items(1, "", 0, 0);
    ASSERT_EQ(page_tips_shown().title, "");
    page_tips_title_record();
    EXPECT_EQ(page_tips_shown().title, "Record");
    EXPECT_EQ(page_tips_shown().text, "USB DISK not found!") << "the text stays";
}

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
    EXPECT_TRUE(file_exists((base + "/tmp/empty.bin").c_str()));
    EXPECT_FALSE(file_exists((base + "/tmp/missing.bin").c_str()));
}

}  // namespace
