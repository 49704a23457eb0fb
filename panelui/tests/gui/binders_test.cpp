// The binders: how many callbacks each built screen carries, and touches that reach the pages
// through them (menu navigation, the output page's rows).
#include <functional>

#include "panelui/engine/board_status.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/gui/pages/page_home.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/testing/sandbox.h"

namespace {

// Checks that input reaches the pages through the callbacks attached to the built screens.
// callbacks_below adds up the registrations of an object and its whole subtree, a null object
// counting as 0, so a screen pointer that was never filled shows up as a wrong count. The other
// tests put a screen up with show(), tap real buttons at their centre and then read the active
// screen, the hidden flags, the focused object or the page's own state. The home and output pages
// are reset after the GUI starts, so that each test begins from the same menu and sub-page.
uint32_t callbacks_below(const lv_obj_t* obj) {
    if (!obj) return 0;
    uint32_t n = static_cast<uint32_t>(lvgl_testkit::event_callbacks(obj).size());
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        n += callbacks_below(lv_obj_get_child(obj, static_cast<int32_t>(i)));
    return n;
}

// The sandbox is a member, so it exists before the constructor body runs start_gui() and is
// destroyed before the ScreensTest base.
class Binders : public ScreensTest {
  protected:
    testing_support::SandboxRoot root;  // the stream sub-page reads its URL file below it
    Binders() {
        start_gui(true);
        page_home_reset();
        page_output_reset();
    }
    // The position is read at the moment of the call, so the object must be laid out on the active
    // screen. The tap goes to whatever lies on top at that point, which makes a covered button
    // fail; the run afterwards gives the page time to react.
    void tap_on(lv_obj_t* obj) {
        const lv_area_t a = area(obj);
        hx.tap(static_cast<lv_coord_t>((a.x1 + a.x2) / 2),
               static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
        hx.run(50);
    }
};

TEST_F(Binders, RegistrationsPerScreen) {
    struct Case {
        const char* screen;
        // Pointers to members, so the loop reads the screen from the set when it checks it. The
        // count covers every descendant, so adding or removing a callback on any child changes the
        // screen's number here.
        lv_obj_t* ScreenSet::*scr;
        uint32_t count;
    } cases[] = {
        {"home", &ScreenSet::home_scr, 16},
        {"output", &ScreenSet::output_scr, 49},
        {"record_config", &ScreenSet::record_config_scr, 29},
        {"custom_format", &ScreenSet::custom_format_scr, 4},
        {"input", &ScreenSet::input_scr, 25},
        {"ndi_decoder", &ScreenSet::ndi_decoder_scr, 10},
        {"img_lib", &ScreenSet::img_lib_scr, 12},
        {"chroma_key", &ScreenSet::chroma_key_scr, 4},
        {"pip", &ScreenSet::pip_scr, 13},
        {"views", &ScreenSet::views_scr, 16},
        {"effect", &ScreenSet::effect_scr, 17},
        {"setting", &ScreenSet::setting_scr, 69},
        {"update", &ScreenSet::update_scr, 1},
        {"media", &ScreenSet::media_scr, 1},
        {"pip_adjust", &ScreenSet::pip_adjust_scr, 16},
        {"ptz", &ScreenSet::ptz_scr, 18},
        {"ptz_setting", &ScreenSet::ptz_setting_scr, 17},
    };
    for (const Case& c : cases)
        EXPECT_EQ(callbacks_below(ui->*c.scr), c.count) << c.screen;
}

TEST_F(Binders, MenuButtonOpensOutputAndBackReturnsHome) {
    show(ui->home_scr);
    page_main_menu_key_menu(1);
    tap_on(ui->home_menu_output_imgbtn);
    EXPECT_EQ(lv_scr_act(), ui->output_scr);
    // The menu remembers the entry that was opened, which is what lets the back button return to
    // the page holding it.
    EXPECT_EQ(page_main_menu_highlighted(), ui->home_menu_output_imgbtn);
    tap_on(ui->output_back_btn);
    EXPECT_EQ(lv_scr_act(), ui->home_scr);
    EXPECT_TRUE(page_main_menu_page1_is_shown()) << "the menu comes back at the item";
}

// Leaving the media screen deletes it; opening it again builds it anew with its binder.
TEST_F(Binders, MediaBackDeletesTheScreenAndAReopeningRebuildsIt) {
    // Taken as a baseline because the screen was already built at start-up. Round 1 loads that
    // object and back deletes it; round 2 finds the deleted flag set and builds once more, so two
    // rounds add a single call.
    const int built = binder_calls("bind_events_media").calls;
    EXPECT_GE(built, 1);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        load_screen_animated(ui, &ui->media_scr, ui->media_scr_del, &ui->input_scr_del,
                             setup_screen_media, LV_SCR_LOAD_ANIM_NONE, 0, 0, false, false);
        hx.run(50);
        ASSERT_EQ(lv_scr_act(), ui->media_scr);
        EXPECT_EQ(callbacks_below(ui->media_scr), 1u);
        // Kept because the rebuild puts another pointer into the set. lv_obj_is_valid only
        // compares addresses while walking the object tree, so it may be given a pointer to a
        // deleted object.
        lv_obj_t* media = ui->media_scr;
        // Sent straight to the button, without a touch, to show that its callback ignores events
        // other than a click.
        lv_event_send(ui->media_back_btn, LV_EVENT_FOCUSED, nullptr);  // clicks only
        EXPECT_EQ(lv_scr_act(), media);
        tap_on(ui->media_back_btn);
        EXPECT_EQ(lv_scr_act(), ui->input_scr);
        EXPECT_FALSE(lv_obj_is_valid(media));
        EXPECT_TRUE(ui->media_scr_del);
    }
    EXPECT_EQ(binder_calls("bind_events_media").calls, built + 1)
        << "the screen from start-up, then one rebuilt after its deletion";
}

// A tap at the back button's place reaches the back button, as seen on the screen.
// AUDIO and SETTINGS of the home menu rebuild their screen when it was deleted, instead of
// loading the object that is gone.
TEST_F(Binders, HomeMenuRebuildsADeletedAudioOrSettingsScreen) {
    struct Case {
        const char* binder;
        lv_obj_t* ScreenSet::*scr;
        bool ScreenSet::*del;
        lv_obj_t* ScreenSet::*button;
        int menu;  // the MENU key type that shows the button's panel
    } cases[] = {
        {"bind_events_audio", &ScreenSet::audio_scr, &ScreenSet::audio_scr_del,
         &ScreenSet::home_menu_audio_imgbtn, 1},
        {"bind_events_setting", &ScreenSet::setting_scr, &ScreenSet::setting_scr_del,
         &ScreenSet::home_menu_settings_imgbtn, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binder);
        show(ui->home_scr);
        lv_obj_t* old = ui->*c.scr;
        // Home is loaded first so that the deleted screen is not the active one. LVGL knows
        // nothing of the screen set, so the flag that tells the menu to rebuild has to be set by
        // hand.
        lv_obj_del(old);
        ui->*c.del = true;
        const int built = binder_calls(c.binder).calls;
        page_main_menu_key_menu(c.menu);
        tap_on(ui->*c.button);
        // Exactly one more build. The active screen is then compared with the pointer now in the
        // set, which the rebuild has replaced.
        EXPECT_EQ(binder_calls(c.binder).calls, built + 1);
        ASSERT_TRUE(lv_obj_is_valid(ui->*c.scr));
        EXPECT_EQ(lv_scr_act(), ui->*c.scr);
        // The screen exists again, so its flag is put back to match.
        ui->*c.del = false;
    }
}

TEST_F(Binders, FormatListBackButtonStaysReachableWhenTheListScrolls) {
    show(ui->output_scr);
    page_output_subpage_show(ui->output_format_btn);
    hx.run(50);
    const lv_area_t before = area(ui->output_format_back_btn);
    lv_obj_scroll_to_y(ui->output_format_cont, 200, LV_ANIM_OFF);
    hx.run(50);
    // Makes sure the list really moved; otherwise the unchanged header position would prove
    // nothing.
    ASSERT_EQ(lv_obj_get_scroll_y(ui->output_format_cont), 200);
    const lv_area_t after = area(ui->output_format_back_btn);
    EXPECT_EQ(after.y1, before.y1) << "the header does not scroll with the rows";
    const lv_coord_t x = static_cast<lv_coord_t>((before.x1 + before.x2) / 2);
    const lv_coord_t y = static_cast<lv_coord_t>((before.y1 + before.y2) / 2);
    EXPECT_EQ(touched(x, y), ui->output_format_back_btn);
    // A row that scrolled under the button would select its format if it took the tap, so an
    // unchanged id shows that the header got it.
    const int format = output_format_id_get();
    tap_on(ui->output_format_back_btn);
    EXPECT_EQ(output_format_id_get(), format) << "no row under the back button took the tap";
}

TEST_F(Binders, BackButtonsStayAboveTheRecordingVeil) {
    // Recording brings up a notice container over the page. Each half first asserts that it is
    // visible, since the hit test on the back button means nothing without it.
    record_state_set(IndicatorState::On);
    show(ui->output_scr);
    page_output_subpage_show(ui->output_format_btn);
    hx.run(50);
    ASSERT_FALSE(lv_obj_has_flag(ui->output_rec_notice_cont, LV_OBJ_FLAG_HIDDEN));
    const lv_area_t b = area(ui->output_format_back_btn);
    EXPECT_EQ(touched(static_cast<lv_coord_t>((b.x1 + b.x2) / 2),
                      static_cast<lv_coord_t>((b.y1 + b.y2) / 2)),
              ui->output_format_back_btn);

    show(ui->record_config_scr);
    hx.run(50);
    ASSERT_FALSE(lv_obj_has_flag(ui->record_config_rec_notice_cont, LV_OBJ_FLAG_HIDDEN));
    const lv_area_t r = area(ui->record_config_back_btn);
    EXPECT_EQ(touched(static_cast<lv_coord_t>((r.x1 + r.x2) / 2),
                      static_cast<lv_coord_t>((r.y1 + r.y2) / 2)),
              ui->record_config_back_btn);
    record_state_set(IndicatorState::Off);
}

// Three pairs of screens, each reached with show() and not through the menu, so the back buttons
// must find their target without a menu visit before them.
TEST_F(Binders, ViewsAndPipNavigate) {
    show(ui->views_scr);
    tap_on(ui->views_back_btn);
    EXPECT_EQ(lv_scr_act(), ui->home_scr);
    show(ui->pip_scr);
    tap_on(ui->pip_adjust_btn);
    EXPECT_EQ(lv_scr_act(), ui->pip_adjust_scr);
    tap_on(ui->pip_adjust_back_btn);
    EXPECT_EQ(lv_scr_act(), ui->pip_scr);
    show(ui->ptz_scr);
    tap_on(ui->ptz_forward_btn);
    EXPECT_EQ(lv_scr_act(), ui->ptz_setting_scr);
    tap_on(ui->ptz_setting_back_btn);
    EXPECT_EQ(lv_scr_act(), ui->ptz_scr);
}

// Turning the encoder only moves the focus and previews the sub-page, while a click enters it and
// makes its rows the focus group.
TEST_F(Binders, OutputMenuFocusShowsAndClickEntersASubPage) {
    show(ui->output_scr);
    EXPECT_FALSE(lv_obj_has_flag(ui->output_format_cont, LV_OBJ_FLAG_HIDDEN));
    hx.turn(1);  // Format -> Stream (focus)
    hx.run(100);
    EXPECT_TRUE(lv_obj_has_flag(ui->output_format_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(ui->output_stream_cont, LV_OBJ_FLAG_HIDDEN));
    tap_on(ui->output_record_btn);
    EXPECT_FALSE(lv_obj_has_flag(ui->output_record_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->output_record_status_btn)
        << "the sub-page's rows are the focus group";
    EXPECT_TRUE(lv_obj_has_state(ui->output_disk_info_btn, LV_STATE_DISABLED)) << "no disk";
    // LVGL sends no click to a disabled object, so the tap must leave the pop-up closed.
    tap_on(ui->output_disk_info_btn);
    EXPECT_FALSE(page_output_subpanel_is_shown());

    tap_on(ui->output_stream_btn);
    tap_on(ui->output_stream_bitrate_btn);
    EXPECT_TRUE(page_output_subpanel_is_shown());
    // Choosing a rate writes its text into the row behind the pop-up; the back button then closes
    // the pop-up and hands the focus back to that row.
    tap_on(ui->output_rate_medium_low_btn);
    EXPECT_STREQ(lv_label_get_text(ui->output_stream_bitrate_label), "(4Mbps)Medium Low");
    tap_on(ui->output_bitrate_back_btn);
    EXPECT_FALSE(page_output_subpanel_is_shown());
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->output_stream_bitrate_btn)
        << "the row that opened the pop-up is focused again";
}

}  // namespace
