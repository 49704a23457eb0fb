// The SETTINGS update panel and the download screen as a person sees them: the panel follows the
// online check's status once a second while it is open (status text, spinner or download
// button, never both), in English and Chinese; the download screen shows its progress and then
// its closing message.
#include <string>

#include "panelui/app/update_page.h"
#include "panelui/cloud/update_monitor.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/pages/page_update.h"
#include "panelui/runtime/lang.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/testing/sandbox.h"

namespace {

constexpr uint32_t kButtonGreen = 0x2FDA64;

// The monitor's information fetch, answering the version the case sets.
std::string g_remote_version;
int fetch(UpdateInfo* info) {
    info->version_name = g_remote_version;
    return 0;
}

// Puts the monitor's information and status as a finished check leaves them.
void check_finished(const std::string& version) {
    g_remote_version = version;
    UpdateMonitor m;
    m.state = 2;
    const UpdateMonitorDeps deps{[] { return true; }, [] { return true; }, [] { return true; },
                                 [] { return 1; }, fetch};
    update_monitor_pass(m, deps, 100000);
}

class UpdatePanel : public ScreensTest {
  protected:
    testing_support::SandboxRoot root;
    UpdatePanel() {
        start_gui(true);
        update_page_hooks_install();
        show(ui->setting_scr);
        hx.run(50);
    }
    ~UpdatePanel() override {
        update_page_state_reset();
        update_status_set(-1);
        lang_set(0);
    }
    void tick() {
        hx.run(1100);
        hx.refresh();
    }
    static bool shown(lv_obj_t* obj) { return !lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN); }
    static std::string text_of(lv_obj_t* label) { return lv_label_get_text(label); }
    int white_pixels(lv_obj_t* obj) const {
        const lv_area_t a = area(obj);
        int n = 0;
        for (lv_coord_t y = a.y1; y <= a.y2; ++y)
            for (lv_coord_t x = a.x1; x <= a.x2; ++x)
                if ((hx.pixel(x, y) & 0xC0C0C0) == 0xC0C0C0) ++n;
        return n;
    }
};

TEST_F(UpdatePanel, FollowsTheCheckStatusInBothLanguages) {
    struct Case {
        int lang;
        int status;  // -1: a finished check with `version`
        const char* version;
        bool button;
        bool spinner;
        int text;
    } cases[] = {
        {0, kUpdateNoNetwork, "", false, true, 139},  {1, kUpdateNoNetwork, "", false, true, 139},
        {0, kUpdateConnecting, "", false, true, 137}, {1, kUpdateUnreachable, "", false, true, 140},
        {0, kUpdateFetching, "", false, true, 138},   {1, 9, "", false, true, 141},
        {0, -1, "V2.40", true, false, 136},           {1, -1, "V2.40", true, false, 136},
        {0, -1, "V2.39", false, false, 135},          {1, -1, "version?", false, false, 134},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.version + " lang " +
                     std::to_string(c.lang));
        lang_set(c.lang);
        page_setting_item_show(SettingItem::Update);
        if (c.status == -1)
            check_finished(c.version);
        else
            update_status_set(c.status);
        tick();
        EXPECT_EQ(text_of(ui->setting_update_version_label), "V2.39");
        EXPECT_EQ(text_of(ui->setting_update_status_label), lang_text_in(c.text, c.lang));
        EXPECT_TRUE(shown(ui->setting_update_status_label));
        EXPECT_GT(white_pixels(ui->setting_update_status_label), 20) << "status text not drawn";
        EXPECT_EQ(shown(ui->setting_update_start_btn), c.button);
        EXPECT_EQ(shown(ui->setting_update_spinner), c.spinner);
        // Left inside the button, outside the spinner's square.
        const lv_area_t b = area(ui->setting_update_start_btn);
        const uint32_t at_button = hx.pixel(b.x1 + 30, (b.y1 + b.y2) / 2) & 0xFFFFFF;
        EXPECT_EQ(at_button == kButtonGreen, c.button);
        page_setting_item_show(SettingItem::Language);
        tick();
    }
}

TEST_F(UpdatePanel, AClosedPanelNoLongerFollowsTheStatus) {
    page_setting_item_show(SettingItem::Update);
    EXPECT_TRUE(update_monitor_panel_shown()) << "the check runs while the panel is open";
    update_status_set(kUpdateNoNetwork);
    tick();
    page_setting_item_show(SettingItem::Fan);
    EXPECT_FALSE(update_monitor_panel_shown());
    update_status_set(kUpdateFetching);
    tick();
    EXPECT_EQ(text_of(ui->setting_update_status_label), lang_text(139));
}

// The timer's pause alone: the panel stays open and its check runs, but the label stays until
// the panel is opened again.
TEST_F(UpdatePanel, PausedTimerShowsNoNewStatus) {
    update_status_timer_pause();  // no timer yet: nothing to pause
    page_setting_item_show(SettingItem::Update);
    update_status_set(kUpdateNoNetwork);
    tick();
    update_status_timer_pause();
    update_status_set(kUpdateFetching);
    tick();
    EXPECT_TRUE(update_monitor_panel_shown());
    EXPECT_EQ(text_of(ui->setting_update_status_label), lang_text(139));
    page_setting_item_show(SettingItem::Update);
    tick();
    EXPECT_EQ(text_of(ui->setting_update_status_label), lang_text(138));
}

TEST_F(UpdatePanel, DownloadScreenShowsProgressThenTheClosingMessage) {
    page_update_screen_load();
    hx.run(50);
    ASSERT_EQ(lv_disp_get_scr_act(hx.disp()), ui->update_scr);
    update_ui_hooks().progress_show(42);
    hx.run(1100);
    EXPECT_EQ(text_of(ui->update_percent_label), "42%");
    EXPECT_EQ(lv_bar_get_value(ui->update_progress_bar), 42);
    update_ui_hooks().download_result_show(kTextUpdateDone, "");
    hx.run(50);
    EXPECT_TRUE(shown(ui->update_done_label));
    EXPECT_FALSE(shown(ui->update_title_label));
    EXPECT_FALSE(shown(ui->update_percent_label));
    EXPECT_FALSE(shown(ui->update_progress_bar));
}

// A road that fails shows its tip with the reason below it, drawn, on both roads' screens.
TEST_F(UpdatePanel, AFailedUpdateShowsItsReasonBelowTheTip) {
    const std::string reason = "not enough space on the card: 32 MB needed, 23 MB free";
    struct Case {
        const char* name;
        void (*show)(int text, const std::string& reason);
        int text;
    };
    const Case cases[] = {
        {"download", update_ui_hooks().download_result_show, kTextUpdateError},
        {"USB", update_ui_hooks().tip_show, kTextUpdateError},
        {"USB, size check", update_ui_hooks().tip_show, kTextSizeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show(c.text, reason);
        hx.run(100);
        hx.refresh();
        ASSERT_EQ(lv_disp_get_scr_act(hx.disp()), ui->tips_scr);
        // The tip's font has no comma.
        EXPECT_EQ(text_of(ui->tips_message_label),
                  std::string(lang_text(c.text)) +
                      "\nnot enough space on the card: 32 MB needed; 23 MB free");
        EXPECT_GT(white_pixels(ui->tips_message_label), 20) << "message not drawn";
        EXPECT_FALSE(shown(ui->tips_spinner)) << "nothing runs any more";
    }
}

}  // namespace
