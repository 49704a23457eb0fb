// The GUI start: screens built in order and the first home screen shown, the late step that
// shows the final home screen, and the step that renders into the overlay.
#include <gtest/gtest.h>

#include <vector>

#include "common/time_util.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_session.h"
#include "panelui/gui/pages/page_language.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/port/gui_start.h"
#include "panelui/gui/port/osd_display.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/runtime/soft_timers.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

uint64_t g_start_clock = 5000000;
uint64_t start_test_clock() {
    return g_start_clock;
}

class GuiStart : public ::testing::Test {
  protected:
    void SetUp() override {
        host::set_device_root(root.path());
        root.write("sys/block/.keep", "");
        root.write("etc/mtab", "");
        osd_draw_target_set(overlay.data());
        set_test_clock(start_test_clock);
    }
    void TearDown() override {
        ui_stop();
        set_test_clock(nullptr);
        osd_draw_target_set(nullptr);
        host::set_device_root(previous_root);
    }
    const std::string previous_root = host::device_root();
    testing_support::TempDir root;
    std::vector<uint32_t> overlay = std::vector<uint32_t>(kOsdPixels, 0);
};

TEST_F(GuiStart, BuildsEveryScreenShowsHomeAndDrawsIntoTheOverlay) {
    ui_start();
    ASSERT_TRUE(gui_running());
    ScreenSet* ui = &g_screen_set;
    EXPECT_FALSE(ui->home_scr_del);
    EXPECT_FALSE(ui->output_scr_del);
    lv_obj_t* first_home = lv_scr_act();
    EXPECT_NE(first_home, ui->home_scr) << "the first, provisional home screen is shown";
    EXPECT_TRUE(soft_timer_armed(gui_late_step));

    gui_step();
    lv_refr_now(lv_disp_get_default());
    size_t drawn = 0;
    for (uint32_t px : overlay)
        drawn += (px >> 24) != 0;
    EXPECT_GT(drawn, 10000u) << "the home screen reached the overlay";

    g_start_clock += kGuiLateStepDelayMs;
    soft_timer_run();
    EXPECT_EQ(lv_scr_act(), ui->home_scr) << "the late step shows the final home screen";
}

// A start after a stop draws into the buffer of the first start instead of making another
// 8 MB one and losing the old (LeakSanitizer sees the loss when the cases share a process).
TEST_F(GuiStart, StartAfterStopReusesTheDrawBuffer) {
    ui_start();
    ASSERT_TRUE(gui_running());
    void* first = lv_disp_get_default()->driver->draw_buf->buf1;
    ui_stop();
    ui_start();
    ASSERT_TRUE(gui_running());
    EXPECT_EQ(lv_disp_get_default()->driver->draw_buf->buf1, first);
    gui_step();
    lv_refr_now(lv_disp_get_default());
    size_t drawn = 0;
    for (uint32_t px : overlay)
        drawn += (px >> 24) != 0;
    EXPECT_GT(drawn, 10000u) << "the second start draws";
}

TEST_F(GuiStart, LateStepRetextsEveryScreenOnceInTheStoredLanguage) {
    ui_start();
    ScreenSet* ui = &g_screen_set;
    EXPECT_STREQ(lv_label_get_text(ui->home_menu_views_label), "VIEWS");
    g_start_clock += kGuiLateStepDelayMs;
    soft_timer_run();
    EXPECT_TRUE(soft_timer_armed(page_menu_switch_language_task));
    g_start_clock += kLanguagePassDelayMs;
    soft_timer_run();
    EXPECT_FALSE(soft_timer_armed(page_menu_switch_language_task));
    EXPECT_STREQ(lv_label_get_text(ui->home_menu_views_label), "VIEW");
    EXPECT_STREQ(lv_label_get_text(ui->output_rate_ultra_btn_label), "(32Mbps)Ultra");
}

// A recording started from the home screen (the panel's RECORD key) is still shown: the GUI
// step draws the session's changes whatever screen is shown.
TEST_F(GuiStart, StepDrawsTheRecordSessionWhateverTheScreen) {
    ui_start();
    output_session_reset();
    page_output_reset();
    indicators_reset();
    ScreenSet* ui = &g_screen_set;
    auto colour = [&] {
        return lv_obj_get_style_text_color(ui->home_rec_label, 0).full & 0xFFFFFF;
    };
    ASSERT_NE(output_session_record(true).id, 0u);
    gui_step();
    EXPECT_EQ(colour(), 0xFF0000u) << "REC lit while the start awaits the engine";
    record_indicator_tick();  // the lit phase
    record_indicator_tick();
    gui_step();
    EXPECT_EQ(colour(), 0xFFFFFFu) << "the waiting REC blinks";
    output_session_reset();
    page_output_reset();
    indicators_reset();
}

// The step's page work alone: the session's change is drawn, no toolkit timer runs.
TEST_F(GuiStart, PagesOnlyStepLeavesTheToolkitTimers) {
    ui_start();
    output_session_reset();
    page_output_reset();
    indicators_reset();
    static int fired = 0;
    fired = 0;
    lv_timer_t* timer = lv_timer_create([](lv_timer_t*) { ++fired; }, 0, nullptr);
    ASSERT_NE(output_session_record(true).id, 0u);
    EXPECT_EQ(gui_step_pages_only(), 0);
    EXPECT_EQ(lv_obj_get_style_text_color(g_screen_set.home_rec_label, 0).full & 0xFFFFFF,
              0xFF0000u);
    EXPECT_EQ(fired, 0);
    gui_step();
    EXPECT_GT(fired, 0);
    lv_timer_del(timer);
    output_session_reset();
    page_output_reset();
    indicators_reset();
}

TEST_F(GuiStart, StepWithoutGuiRunsNothingOfTheToolkit) {
    EXPECT_FALSE(gui_running());
    EXPECT_EQ(gui_step(), 0);
}

}  // namespace
