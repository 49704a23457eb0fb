// The panel key dispatch as one table (the keys that reach the input, image library and custom
// format pages are shown with those pages): (state, key, active screen, what the pages answer) ->
// the page operation called, the screen shown afterwards and whether the event was consumed.
#include "panelui/panel/key_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "panelui/gui/pages/pages.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/panel/panel_screens.h"
#include "panelui/tests/support/panel_fixture.h"
#include "platform/testing/sandbox.h"

using namespace panel_testing;

namespace {

using Screen = lv_obj_t* PanelScreens::*;
using Calls = std::vector<std::string>;

constexpr uint32_t P = KEY_STATE_PRESSED, R = KEY_STATE_PRESSED_UP, RP = KEY_STATE_REPEAT,
                   L = KEY_STATE_LONG_PRESSED, LR = KEY_STATE_LONG_PRESSED_REPEAT;

// What the pages answer in a case. The SETTINGS page's own keys (UP/DOWN on the time panel, MENU
// on the zone list) are shown with the real page in the settings page tests.
enum Answer : unsigned {
    kNone = 0,
    kWindow = 1 << 0,      // a home window is selected (mask bit 0)
    kMenu1 = 1 << 1,       // home menu panel 1 shown
    kMenu2 = 1 << 2,       // home menu panel 2 shown
    kItemPanel = 1 << 6,   // audio effect: item panel
    kRecordMenu = 1 << 8,  // record configuration: its menu
};

struct DispatchCase {
    const char* name;
    uint32_t state;
    int key;
    Screen screen;
    unsigned answers;
    bool consumed;
    Calls calls;
    Screen after;  // the screen shown afterwards; null: unchanged
};

const DispatchCase kCases[] = {
    // Pressed.
    {"custom key elsewhere", P, 20, &PanelScreens::home, kNone, false, {}, nullptr},
    {"record", P, 69, &PanelScreens::output, kNone, true, {}, nullptr},
    {"on air", P, 71, &PanelScreens::home, kNone, true, {}, nullptr},
    {"focus key on ptz",
     P,
     72,
     &PanelScreens::ptz,
     kNone,
     true,
     {"page_ptz_auto_focus_toggle"},
     nullptr},
    {"focus key, home window",
     P,
     72,
     &PanelScreens::home,
     kWindow,
     true,
     {"page_ptz_auto_focus_toggle"},
     nullptr},
    {"focus key opens ptz", P, 72, &PanelScreens::audio, kNone, true, {}, &PanelScreens::ptz},
    {"rocker enter on ptz",
     P,
     74,
     &PanelScreens::ptz,
     kNone,
     true,
     {"page_ptz_speed_step"},
     nullptr},
    {"rocker enter on home", P, 74, &PanelScreens::home, kNone, true, {}, &PanelScreens::ptz},
    {"rocker enter elsewhere", P, 74, &PanelScreens::output, kNone, true, {}, nullptr},
    {"up zooms on ptz",
     P,
     75,
     &PanelScreens::ptz,
     kNone,
     true,
     {"page_ptz_zoom_tele_event"},
     nullptr},
    {"down zooms, home window",
     P,
     76,
     &PanelScreens::home,
     kWindow,
     true,
     {"page_ptz_zoom_wide_event"},
     nullptr},
    {"up on ptz settings",
     P,
     75,
     &PanelScreens::ptz_setting,
     kNone,
     true,
     {"page_ptz_setting_field_adjust 75 1"},
     nullptr},
    {"down repeat on ptz settings",
     RP,
     76,
     &PanelScreens::ptz_setting,
     kNone,
     true,
     {"page_ptz_setting_field_adjust 76 1"},
     nullptr},
    {"down long on ptz settings",
     L,
     76,
     &PanelScreens::ptz_setting,
     kNone,
     true,
     {"page_ptz_setting_field_adjust 76 10"},
     nullptr},
    {"up on home sizes the pip",
     P,
     75,
     &PanelScreens::home,
     kNone,
     true,
     {"page_pip_adjust_size_up 0 1"},
     nullptr},
    {"down long on home",
     L,
     76,
     &PanelScreens::home,
     kNone,
     true,
     {"page_pip_adjust_size_down 0 60"},
     nullptr},
    {"up repeat on pip adjust",
     RP,
     75,
     &PanelScreens::pip_adjust,
     kNone,
     true,
     {"page_pip_adjust_size_up 1 1"},
     nullptr},
    {"up long repeat on pip",
     LR,
     75,
     &PanelScreens::pip,
     kNone,
     true,
     {"page_pip_adjust_size_up 1 100"},
     nullptr},
    {"down on the audio mixer", P, 76, &PanelScreens::audio, kNone, true, {}, nullptr},
    {"up elsewhere", P, 75, &PanelScreens::output, kNone, true, {}, nullptr},
    {"rocker on ptz settings",
     P,
     82,
     &PanelScreens::ptz_setting,
     kNone,
     true,
     {"page_ptz_right_event"},
     nullptr},
    {"rocker, home window",
     RP,
     79,
     &PanelScreens::home,
     kWindow,
     true,
     {"page_ptz_up_event"},
     nullptr},
    {"rocker on home moves the pip",
     P,
     80,
     &PanelScreens::home,
     kNone,
     true,
     {"page_pip_adjust_move_down 0 1"},
     nullptr},
    {"rocker repeat on pip adjust",
     RP,
     82,
     &PanelScreens::pip_adjust,
     kNone,
     true,
     {"page_pip_adjust_move_right 1 10"},
     nullptr},
    {"rocker long on pip",
     L,
     81,
     &PanelScreens::pip,
     kNone,
     true,
     {"page_pip_adjust_move_left 1 60"},
     nullptr},
    {"rocker long repeat on pip adjust",
     LR,
     82,
     &PanelScreens::pip_adjust,
     kNone,
     true,
     {"page_pip_adjust_move_right 1 100"},
     nullptr},
    {"rocker on input without the position panel",
     P,
     79,
     &PanelScreens::input,
     kNone,
     true,
     {},
     nullptr},
    {"rocker moves the chroma picker",
     P,
     80,
     &PanelScreens::chroma_key,
     kNone,
     true,
     {"page_chroma_key_picker_move_y 1 1"},
     nullptr},
    {"rocker right on the chroma picker",
     RP,
     82,
     &PanelScreens::chroma_key,
     kNone,
     true,
     {"page_chroma_key_picker_move_x 1 10"},
     nullptr},
    {"rocker elsewhere", P, 79, &PanelScreens::views, kNone, true, {}, nullptr},
    {"focus far on ptz",
     P,
     87,
     &PanelScreens::ptz,
     kNone,
     true,
     {"page_ptz_focus_far_event"},
     nullptr},
    {"focus near held, home window",
     L,
     88,
     &PanelScreens::home,
     kWindow,
     true,
     {"page_ptz_focus_near_event"},
     nullptr},
    {"focus elsewhere", P, 87, &PanelScreens::output, kNone, true, {}, nullptr},
    {"diagonal", P, 85, &PanelScreens::pip_adjust, kNone, false, {}, nullptr},
    {"composite key", P, 160, &PanelScreens::home, kNone, false, {}, nullptr},
    {"pvw key pressed", P, 52, &PanelScreens::home, kNone, false, {}, nullptr},
    {"menu pressed", P, 70, &PanelScreens::home, kNone, false, {}, nullptr},
    // Released.
    {"up released on ptz",
     R,
     75,
     &PanelScreens::ptz,
     kNone,
     true,
     {"page_ptz_zoom_tele_pressup_event"},
     nullptr},
    {"up released, selection set",
     R,
     75,
     &PanelScreens::output,
     kWindow,
     true,
     {"page_ptz_zoom_tele_pressup_event"},
     nullptr},
    {"up released elsewhere", R, 75, &PanelScreens::output, kNone, true, {}, nullptr},
    {"down released on ptz settings",
     R,
     76,
     &PanelScreens::ptz_setting,
     kNone,
     true,
     {"page_ptz_zoom_wide_pressup_event"},
     nullptr},
    {"rocker released on ptz settings",
     R,
     79,
     &PanelScreens::ptz_setting,
     kNone,
     true,
     {"page_ptz_up_pressup_event"},
     nullptr},
    {"rocker released, home window",
     R,
     81,
     &PanelScreens::home,
     kWindow,
     true,
     {"page_ptz_left_pressup_event"},
     nullptr},
    {"rocker released on home", R, 82, &PanelScreens::home, kNone, true, {}, nullptr},
    {"focus released on ptz",
     R,
     88,
     &PanelScreens::ptz,
     kNone,
     true,
     {"page_ptz_focus_near_pressup_event"},
     nullptr},
    {"focus released elsewhere", R, 87, &PanelScreens::setting, kNone, true, {}, nullptr},
    {"pvw key released", R, 52, &PanelScreens::home, kNone, false, {}, nullptr},
    {"encoder release", R, 77, &PanelScreens::home, kNone, false, {}, nullptr},
    {"record released", R, 69, &PanelScreens::output, kNone, false, {}, nullptr},
    // MENU released: back, for every screen.
    {"menu: home, panel 1", R, 70, &PanelScreens::home, kMenu1, true, {}, nullptr},
    {"menu: home, panel 2", R, 70, &PanelScreens::home, kMenu2, true, {}, nullptr},
    {"menu: home, closed", R, 70, &PanelScreens::home, kNone, true, {}, nullptr},
    {"menu: views", R, 70, &PanelScreens::views, kNone, true, {}, &PanelScreens::home},
    {"menu: effect", R, 70, &PanelScreens::effect, kNone, true, {}, &PanelScreens::home},
    {"menu: ptz", R, 70, &PanelScreens::ptz, kNone, true, {}, &PanelScreens::home},
    {"menu: chroma key", R, 70, &PanelScreens::chroma_key, kNone, true, {}, &PanelScreens::home},
    {"menu: input", R, 70, &PanelScreens::input, kNone, true, {}, &PanelScreens::home},
    {"menu: image library", R, 70, &PanelScreens::img_lib, kNone, true, {}, &PanelScreens::input},
    {"menu: ndi decoder", R, 70, &PanelScreens::ndi_decoder, kNone, true, {}, &PanelScreens::input},
    {"menu: audio advanced",
     R,
     70,
     &PanelScreens::audio_advanced,
     kNone,
     true,
     {},
     &PanelScreens::audio},
    {"menu: audio effect item", R, 70, &PanelScreens::audio_effect, kItemPanel, true, {}, nullptr},
    {"menu: audio effect",
     R,
     70,
     &PanelScreens::audio_effect,
     kNone,
     true,
     {},
     &PanelScreens::audio_advanced},
    {"menu: output", R, 70, &PanelScreens::output, kNone, true, {}, &PanelScreens::home},
    {"menu: record config menu",
     R,
     70,
     &PanelScreens::record_config,
     kRecordMenu,
     true,
     {},
     nullptr},
    {"menu: record config",
     R,
     70,
     &PanelScreens::record_config,
     kNone,
     true,
     {},
     &PanelScreens::output},
    {"menu: ptz settings", R, 70, &PanelScreens::ptz_setting, kNone, true, {}, &PanelScreens::ptz},
    {"menu: settings", R, 70, &PanelScreens::setting, kNone, true, {}, &PanelScreens::home},
    {"menu: pip adjust", R, 70, &PanelScreens::pip_adjust, kNone, true, {}, &PanelScreens::pip},
    {"menu: pip", R, 70, &PanelScreens::pip, kNone, true, {}, &PanelScreens::home},
    {"menu: audio mixer", R, 70, &PanelScreens::audio, kNone, true, {}, &PanelScreens::home},
    // States the board passes through unknown match no rule.
    {"unknown state", 255, 73, &PanelScreens::home, kNone, false, {}, nullptr},
    {"two states at once", 3, 75, &PanelScreens::ptz, kNone, false, {}, nullptr},
    // The update screen takes everything.
    {"update: enter", P, 73, &PanelScreens::update, kNone, true, {}, nullptr},
    {"update: pvw released", R, 52, &PanelScreens::update, kNone, true, {}, nullptr},
    {"update: menu", R, 70, &PanelScreens::update, kMenu1, true, {}, nullptr},
};

// The home page's menu panels on the session's home screen: a panel with the INPUT button and one
// with the PIP button, as the home screen has them.
void home_menus_make() {
    ScreenSet* ui = &g_screen_set;
    if (ui->home_scr == panel_screens().home) return;
    *ui = ScreenSet{};
    ui->home_scr = panel_screens().home;
    ui->home_menu_1_cont = lv_obj_create(ui->home_scr);
    ui->home_menu_input_imgbtn = lv_btn_create(ui->home_menu_1_cont);
    ui->home_menu_2_cont = lv_obj_create(ui->home_scr);
    ui->home_menu_pip_imgbtn = lv_btn_create(ui->home_menu_2_cont);
}

void answers_set(unsigned a) {
    page_pvw_window_sel_set(0, (a & kWindow) ? 1 : 0);
    home_menus_make();
    for (auto [cont, shown] : {std::pair{g_screen_set.home_menu_1_cont, (a & kMenu1) != 0},
                               std::pair{g_screen_set.home_menu_2_cont, (a & kMenu2) != 0}}) {
        if (shown)
            lv_obj_clear_flag(cont, LV_OBJ_FLAG_HIDDEN);
        else
            lv_obj_add_flag(cont, LV_OBJ_FLAG_HIDDEN);
    }
    // The audio effect page's editing panel, open on the session's audio effect screen.
    ScreenSet* ui = &g_screen_set;
    ui->audio_effect_scr = panel_screens().audio_effect;
    if (!ui->audio_effect_item_cont)
        ui->audio_effect_item_cont = lv_obj_create(ui->audio_effect_scr);
    if (a & kItemPanel)
        lv_obj_clear_flag(ui->audio_effect_item_cont, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_add_flag(ui->audio_effect_item_cont, LV_OBJ_FLAG_HIDDEN);
    // The record configuration page is real: its menu panel on the record configuration screen.
    ui->record_config_scr = panel_screens().record_config;
    if (ui->record_config_scr) {
        ui->record_config_main_cont = lv_obj_create(ui->record_config_scr);
        ui->record_config_menu_cont = lv_obj_create(ui->record_config_scr);
        lv_obj_add_flag(
            (a & kRecordMenu) ? ui->record_config_main_cont : ui->record_config_menu_cont,
            LV_OBJ_FLAG_HIDDEN);
    }
}

using KeyDispatchTest = PanelTest;

TEST_F(KeyDispatchTest, Table) {
    PanelScreensSession session;
    PanelScreens& screens = panel_screens();
    for (const DispatchCase& c : kCases) {
        SCOPED_TRACE(c.name);
        session.show(screens.*c.screen);
        answers_set(c.answers);
        page_calls_clear();
        const bool consumed =
            panel_key_dispatch(PanelKeyEvent{static_cast<uint32_t>(c.key), c.state, 1});
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(page_calls(), c.calls);
        EXPECT_EQ(panel_active_screen(), screens.*(c.after ? c.after : c.screen));
        EXPECT_EQ(encoder_pending_take().key_value, 0u);
    }
    g_screen_set = ScreenSet{};
    page_home_reset();  // the home page must not keep a button of this session's screens
}

// MENU over the record configuration menu brings the channel list back.
TEST_F(KeyDispatchTest, MenuLeavesTheRecordConfigMenu) {
    PanelScreensSession session;
    session.show(panel_screens().record_config);
    answers_set(kRecordMenu);
    ASSERT_TRUE(page_record_config_menu_is_shown());
    EXPECT_TRUE(panel_key_dispatch(PanelKeyEvent{70, R, 1}));
    EXPECT_FALSE(page_record_config_menu_is_shown());
    EXPECT_FALSE(lv_obj_has_flag(g_screen_set.record_config_main_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(panel_active_screen(), panel_screens().record_config);
    g_screen_set = ScreenSet{};
}

// MENU on the home screen cycles closed -> panel 1 -> panel 2 -> closed.
TEST_F(KeyDispatchTest, MenuCyclesTheHomeMenu) {
    page_home_reset();  // the table's session and its menu buttons are gone
    PanelScreensSession session;
    session.show(panel_screens().home);
    home_menus_make();
    answers_set(kNone);
    const bool expected[][2] = {{true, false}, {false, true}, {false, false}, {true, false}};
    for (const auto& e : expected) {
        EXPECT_TRUE(panel_key_dispatch(PanelKeyEvent{70, R, 1}));
        EXPECT_EQ(page_main_menu_page1_is_shown(), e[0]);
        EXPECT_EQ(page_main_menu_page2_is_shown(), e[1]);
    }
    g_screen_set = ScreenSet{};
}

// RECORD, ONAIR and MENU reach the output page itself.
TEST_F(KeyDispatchTest, OutputKeysReachTheOutputPage) {
    // ONAIR reads the stream URL file (the table is empty after a start): below a root of its own.
    testing_support::SandboxRoot root;
    PanelScreensSession session;
    PanelScreens& screens = panel_screens();
    page_tips_state_reset();
    page_output_reset();
    session.show(screens.output);
    EXPECT_TRUE(panel_key_dispatch(PanelKeyEvent{69, P, 1}));
    EXPECT_EQ(page_tips_type_get(), 1) << "no USB disk: the page shows its tip";
    session.show(screens.home);
    EXPECT_TRUE(panel_key_dispatch(PanelKeyEvent{71, P, 1}));
    EXPECT_TRUE(stream_session_view().push_on);
    EXPECT_TRUE(panel_key_dispatch(PanelKeyEvent{71, P, 1}));
    EXPECT_FALSE(stream_session_view().push_on);

    // MENU with a pop-up of the OUTPUT screen open closes the pop-up and stays.
    g_screen_set.output_scr = screens.output;
    g_screen_set.output_bitrate_cont = lv_obj_create(screens.output);
    session.show(screens.output);
    EXPECT_TRUE(panel_key_dispatch(PanelKeyEvent{70, R, 1}));
    EXPECT_EQ(panel_active_screen(), screens.output);
    lv_obj_add_flag(g_screen_set.output_bitrate_cont, LV_OBJ_FLAG_HIDDEN);
    EXPECT_TRUE(panel_key_dispatch(PanelKeyEvent{70, R, 1}));
    EXPECT_EQ(panel_active_screen(), screens.home);
    g_screen_set = ScreenSet{};
}

// ENTER in every state and the main encoder's turns become the GUI port's pending encoder event.
TEST_F(KeyDispatchTest, EncoderKeysBecomeThePendingEncoderEvent) {
    PanelScreensSession session;
    struct Case {
        PanelKeyEvent event;
        PendingEncoderEvent pending;
    };
    const Case cases[] = {
        {{73, P, 7}, {73, P, 1}},   {{73, R, 7}, {73, R, 1}},   {{73, RP, 7}, {73, RP, 7}},
        {{73, L, 7}, {73, L, 7}},   {{73, LR, 7}, {73, LR, 7}}, {{77, P, 3}, {77, P, 3}},
        {{78, P, 12}, {78, P, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.key_value * 100 + c.event.key_state);
        EXPECT_TRUE(panel_key_dispatch(c.event));
        const PendingEncoderEvent e = encoder_pending_take();
        EXPECT_EQ(e.key_value, c.pending.key_value);
        EXPECT_EQ(e.key_state, c.pending.key_state);
        EXPECT_EQ(e.key_step, c.pending.key_step);
        EXPECT_EQ(encoder_pending_take().key_value, 0u);  // taken once
    }
}

// Events the GUI has not read yet wait in order: a push pressed and released while the main loop
// was busy is still read as a press and then a release, and a turn after it does not hide it;
// only a turn repeating the untaken turn before it replaces it.
TEST_F(KeyDispatchTest, APushReleasedBeforeTheGuiReadItIsStillAPush) {
    PanelScreensSession session;
    using Taken = std::vector<std::vector<uint32_t>>;  // {key, state} of each take, until empty
    struct Case {
        const char* name;
        std::vector<PanelKeyEvent> events;
        Taken taken;
    };
    const Case cases[] = {
        {"press and release unread", {{73, P, 1}, {73, R, 1}}, {{73, P}, {73, R}}},
        {"long press and release unread", {{73, L, 1}, {73, R, 1}}, {{73, L}, {73, R}}},
        {"a turn after them waits behind both",
         {{73, P, 1}, {73, R, 1}, {78, P, 1}},
         {{73, P}, {73, R}, {78, P}}},
        {"turns both ways", {{77, P, 1}, {78, P, 2}}, {{77, P}, {78, P}}},
        {"a repeated turn replaces the untaken repeat",
         {{78, P, 1}, {78, P, 2}, {78, P, 3}},
         {{78, P}, {78, P}}},
        {"a release alone", {{73, R, 1}}, {{73, R}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(gui_mutex());
            encoder_pending_clear();
        }
        for (const PanelKeyEvent& e : c.events)
            EXPECT_TRUE(panel_key_dispatch(e));
        Taken taken;
        for (PendingEncoderEvent e = encoder_pending_take(); e.key_value != 0;
             e = encoder_pending_take())
            taken.push_back({e.key_value, e.key_state});
        EXPECT_EQ(taken, c.taken);
    }
}

// The key operations on their own keep the dispatch's screen conditions.
TEST_F(KeyDispatchTest, KeyOperationsOnTheirOwn) {
    testing_support::SandboxRoot root;  // the stream toggle reads the stream URL file
    PanelScreensSession session;
    PanelScreens& screens = panel_screens();
    struct Case {
        const char* name;
        void (*run)();
        Screen screen;
        unsigned answers;
        Calls calls;
    };
    const Case cases[] = {
        {"up released on ptz",
         panel_key_up_release,
         &PanelScreens::ptz,
         kNone,
         {"page_ptz_zoom_tele_pressup_event"}},
        {"up released, home window",
         panel_key_up_release,
         &PanelScreens::home,
         kWindow,
         {"page_ptz_zoom_tele_pressup_event"}},
        {"up released elsewhere", panel_key_up_release, &PanelScreens::output, kNone, {}},
        {"focus far on ptz",
         panel_key_focus_far,
         &PanelScreens::ptz,
         kNone,
         {"page_ptz_focus_far_event"}},
        {"focus near, home window",
         panel_key_focus_near,
         &PanelScreens::home,
         kWindow,
         {"page_ptz_focus_near_event"}},
        {"focus near on ptz settings", panel_key_focus_near, &PanelScreens::ptz_setting, kNone, {}},
        {"focus far released on ptz",
         panel_key_focus_far_release,
         &PanelScreens::ptz,
         kNone,
         {"page_ptz_focus_far_pressup_event"}},
        {"focus near released on ptz",
         panel_key_focus_near_release,
         &PanelScreens::ptz,
         kNone,
         {"page_ptz_focus_near_pressup_event"}},
        {"focus near released, home without window",
         panel_key_focus_near_release,
         &PanelScreens::home,
         kNone,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.show(screens.*c.screen);
        answers_set(c.answers);
        page_calls_clear();
        c.run();
        EXPECT_EQ(page_calls(), c.calls);
        EXPECT_EQ(panel_active_screen(), screens.*c.screen);
    }
    // The custom digits answer false away from the custom format screen and for other codes.
    session.show(screens.home);
    EXPECT_FALSE(panel_key_custom_digit(13));
    session.show(screens.custom_format);
    EXPECT_FALSE(panel_key_custom_digit(21));
    EXPECT_FALSE(panel_key_custom_digit(10));
    // The stream toggle reaches the stream session as ONAIR does.
    session.show(screens.home);
    page_output_reset();
    panel_key_stream_toggle();
    EXPECT_TRUE(stream_session_view().push_on);
    panel_key_stream_toggle();
    EXPECT_FALSE(stream_session_view().push_on);
    page_tips_state_reset();
    panel_key_record_toggle();
    EXPECT_EQ(page_tips_type_get(), 1) << "no USB disk: the page shows its tip";
    g_screen_set = ScreenSet{};
    page_home_reset();
}

// Focus moves within the object's group only; scrolling brings a child below the fold into its
// parent's view at once.
TEST_F(KeyDispatchTest, FocusAndScrollHelpers) {
    PanelScreensSession session;
    lv_obj_t* box = lv_obj_create(panel_screens().home);
    lv_obj_set_size(box, 200, 100);
    lv_obj_t* first = lv_btn_create(box);
    lv_obj_t* far = lv_btn_create(box);
    lv_obj_t* loose = lv_btn_create(box);
    lv_obj_set_pos(far, 0, 400);
    lv_group_t* group = lv_group_create();
    lv_group_add_obj(group, first);
    lv_group_add_obj(group, far);

    EXPECT_EQ(lv_obj_get_scroll_y(box), 0);
    panel_obj_scroll_to_view(far);
    EXPECT_GT(lv_obj_get_scroll_y(box), 0) << "scrolled without waiting for an animation";
    const lv_coord_t scrolled = lv_obj_get_scroll_y(box);
    panel_obj_scroll_to_view(far);  // already in view
    EXPECT_EQ(lv_obj_get_scroll_y(box), scrolled);
    EXPECT_EQ(lv_group_get_focused(group), first) << "scrolling moves no focus";

    panel_obj_focus(far);
    EXPECT_EQ(lv_group_get_focused(group), far);
    panel_obj_focus(loose);  // in no group: nothing changes
    panel_obj_focus(nullptr);
    EXPECT_EQ(lv_group_get_focused(group), far);
    panel_obj_scroll_to_view(nullptr);
    lv_group_del(group);
    lv_obj_del(box);
}

// No screen built (the panel before the GUI): nothing counts as active; back goes nowhere.
TEST_F(KeyDispatchTest, WithoutScreensNothingIsActive) {
    EXPECT_FALSE(panel_key_dispatch(PanelKeyEvent{52, R, 1}));
    EXPECT_TRUE(panel_key_dispatch(PanelKeyEvent{70, R, 1}));
    EXPECT_TRUE(panel_key_dispatch(PanelKeyEvent{75, P, 1}));
    EXPECT_TRUE(page_calls().empty());
}

}  // namespace
