// The home screen's page: the menu ring and panels, swipes, window selection and borders, and
// labels that wait for the home screen.
#include "panelui/app/module_hooks.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_session.h"
#include "panelui/gui/pages/page_home.h"
#include "panelui/gui/pages/page_hooks.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

// Fake lamp colours, indexed by row and then by input from 0. The borders test uses row 0 for
// preview and row 1 for programme. The hook lambdas capture nothing, so what they read and write
// lives at file scope.
int g_led[2][6];
// The input index last handed to the camera hook, or -1 while no click has reached it.
int g_camera = -1;

// Runs the page code against the real home screen, with the lamp and camera hooks replaced by
// fakes. Page state and hooks outlive a single test, which is why the constructor resets the one
// and the destructor restores the other.
class HomePage : public ScreensTest {
  protected:
    // The GUI is started and the home screen shown before the page is reset and its menu group
    // built, since these steps work on the widgets. The menu ends up closed, and the tests start
    // from there.
    HomePage() {
        start_gui();
        show(ui->home_scr);
        page_home_reset();
        page_main_menu_group_init();
        page_main_menu_go_pvw();  // as the late start-up step leaves it
        for (auto& row : g_led)
            for (int& c : row)
                c = 0;
        g_camera = -1;
        // The copy is taken before the two hooks are replaced. Restoring it also undoes any hook a
        // test sets for itself, such as the keypad lock.
        saved = page_hooks();
        page_hooks().input_key_led_color_get = [](int row, int input) { return g_led[row][input]; };
        page_hooks().ptz_camera_select_by_input = [](int input) { g_camera = input; };
    }
    ~HomePage() override { page_hooks() = saved; }
    PageHooks saved;
};

TEST_F(HomePage, EncoderRingAcrossBothPanels) {
    page_main_menu_encoder(0);
    EXPECT_TRUE(page_main_menu_is_closed()) << "a closed menu ignores the encoder";
    page_main_menu_load_page(ui->home_menu_settings_imgbtn);
    // The encoder steps on from the focused item, so the focus is set to a known place first. One
    // step from SETTINGS arrives at INPUT and brings up panel 1; the next goes to OUTPUT.
    lv_group_focus_obj(ui->home_menu_settings_imgbtn);
    page_main_menu_encoder(0);
    EXPECT_TRUE(page_main_menu_page1_is_shown());
    EXPECT_EQ(page_main_menu_highlighted(), ui->home_menu_input_imgbtn);
    page_main_menu_encoder(0);
    EXPECT_EQ(page_main_menu_highlighted(), ui->home_menu_output_imgbtn);
    // The highlight is drawn with the PRESSED state, so a step has to clear it on the old item as
    // well as set it on the new one.
    EXPECT_TRUE(lv_obj_has_state(ui->home_menu_output_imgbtn, LV_STATE_PRESSED));
    EXPECT_FALSE(lv_obj_has_state(ui->home_menu_input_imgbtn, LV_STATE_PRESSED));
}

TEST_F(HomePage, SwipesSwitchPanelsButNeverOpenTheMenu) {
    page_main_menu_swipe();
    EXPECT_TRUE(page_main_menu_is_closed());
    // The argument picks the panel: 1 opens the first, 2 the second and 0 closes the menu. A swipe
    // swaps the two panels only once one of them is open.
    page_main_menu_key_menu(1);
    page_main_menu_swipe();
    EXPECT_TRUE(page_main_menu_page2_is_shown());
    page_main_menu_swipe();
    EXPECT_TRUE(page_main_menu_page1_is_shown());
    page_main_menu_key_menu(0);
    EXPECT_TRUE(page_main_menu_is_closed());
}

TEST_F(HomePage, WindowSelectionAndBorders) {
    g_led[0][0] = 4;  // input 1 on preview
    g_led[1][0] = 1;  // and on programme: red wins
    g_led[0][2] = 6;
    // The selection is a bit mask while the camera hook takes an index. Window 2 has index 1, so
    // the mask reads 1 << 1 = 2 and the camera gets 1.
    page_pvw_window_click(ui->home_in2_window_btn);
    EXPECT_EQ(page_pvw_window_sel_get(), 2);
    EXPECT_EQ(g_camera, 1);
    // The four inputs cover the order of precedence. Input 0 has 4 on preview and 1 on programme
    // and gives 1; input 1 has no lamp but is selected and gives 3, drawn yellow; input 2 passes
    // its preview colour 6 through; input 3 has neither and gives 10.
    EXPECT_EQ(page_pvw_input_window_border_colour(0), 1);
    EXPECT_EQ(page_pvw_input_window_border_colour(1), 3);
    EXPECT_EQ(page_pvw_input_window_border_colour(2), 6);
    EXPECT_EQ(page_pvw_input_window_border_colour(3), 10);
    EXPECT_EQ(lv_obj_get_style_border_color(ui->home_in2_window_btn, 0).full & 0xFFFFFF, 0xFFFF00u);
    page_pvw_window_click(ui->home_in2_window_btn);
    EXPECT_EQ(page_pvw_window_sel_get(), 0) << "a second click deselects";
    // With window 3 selected, a click on window 5 empties the mask instead of moving the selection
    // there. The camera hook still runs and gets 4, the index of window 5.
    page_pvw_window_click(ui->home_in3_window_btn);
    page_pvw_window_click(ui->home_in5_window_btn);
    EXPECT_EQ(page_pvw_window_sel_get(), 0);
    EXPECT_EQ(g_camera, 4);
    // The keypad lock stops a click.
    page_hooks().keypad_lock_check = [] { return true; };
    // The mask is 0 before this click, so a click that got through would have left 1 in it.
    page_pvw_window_click(ui->home_in1_window_btn);
    EXPECT_EQ(page_pvw_window_sel_get(), 0);
}

TEST_F(HomePage, ReturningHomeWithoutHighlightLeavesTheMenuClosed) {
    show(ui->output_scr);
    // The setter writes to the label only while the home screen is the one shown, so this text is
    // dropped. The same call after the return does reach the label.
    page_pvw_input_format_set(2, "3840x2160x30");
    EXPECT_STRNE(lv_label_get_text(ui->home_in3_format_label), "3840x2160x30")
        << "another screen is shown";
    show(ui->home_scr);
    page_main_menu_loaded();
    EXPECT_TRUE(page_main_menu_is_closed());
    page_pvw_input_format_set(2, "3840x2160x30");
    EXPECT_STREQ(lv_label_get_text(ui->home_in3_format_label), "3840x2160x30");
    // Hours are padded to three digits, minutes and seconds to two.
    page_pvw_rec_time_set(1, 2, 3);
    EXPECT_STREQ(lv_label_get_text(ui->home_rec_time_label), "001:02:03");
}

// The REC and ON AIR indicators drive the home screen's labels: the GUI step draws each change.
TEST_F(HomePage, IndicatorsDriveRecAndOnAir) {
    room_hooks_install();
    auto colour = [](lv_obj_t* l) { return lv_obj_get_style_text_color(l, 0).full & 0xFFFFFF; };
    // Indicator state is shared by the whole test program, so it is reset before the test and
    // again at its end, together with the parsed engine replies.
    indicators_reset();
    record_state_set(IndicatorState::On);
    page_pvw_indicators_show();
    EXPECT_EQ(colour(ui->home_rec_label), 0xFF0000u);
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds.
    const std::string report = R"({"isStart":"true","timeDuration":"3725"})";
    engine_record_state_parse(report.c_str(), report.size());
    // The parser only stores the engine's report. The tick brings the time into the record
    // indicator, and the show call then draws it.
    record_indicator_tick();
    page_pvw_indicators_show();
    EXPECT_STREQ(lv_label_get_text(ui->home_rec_time_label), "001:02:05");
    // The last report still says the recording runs, yet switching the indicator off has to turn
    // the label white and the time back to 0.
    record_state_set(IndicatorState::Off);
    page_pvw_indicators_show();
    EXPECT_EQ(colour(ui->home_rec_label), 0xFFFFFFu);
    EXPECT_STREQ(lv_label_get_text(ui->home_rec_time_label), "000:00:00");
    stream_state_set(IndicatorState::On);
    page_pvw_indicators_show();
    EXPECT_EQ(colour(ui->home_onair_label), 0xFF0000u);
    stream_state_set(IndicatorState::Off);
    page_pvw_indicators_show();
    EXPECT_EQ(colour(ui->home_onair_label), 0xFFFFFFu);
    engine_reply_state_reset();
    indicators_reset();
}

// A push started again while it runs (a second push-on) makes the engine count from 0 while the
// indicator waits for the start to settle: ON AIR shows the engine's time all along.
TEST_F(HomePage, OnAirCountsTheEnginePushAcrossARepeatedStart) {
    room_hooks_install();
    indicators_reset();
    // Feeds the parser a push report with the given time. The engine sends the seconds as a quoted
    // string, so the number is spliced in between quotes.
    auto report = [](int seconds) {
        const std::string r =
            R"({"pushStatus":"true","val":1,"timeDuration":")" + std::to_string(seconds) + "\"}";
        engine_push_state_parse(r.c_str(), r.size());
    };
    report(100);
    stream_state_set(IndicatorState::On);
    page_pvw_indicators_show();
    // 100 seconds are 1 minute 40.
    EXPECT_STREQ(lv_label_get_text(ui->home_onair_time_label), "000:01:40");
    stream_state_set(IndicatorState::Busy);  // the repeated start
    report(2);
    stream_indicator_tick();
    page_pvw_indicators_show();
    EXPECT_STREQ(lv_label_get_text(ui->home_onair_time_label), "000:00:02");
    // No tick comes before this draw: the show call alone has to pick up the newer report, 75
    // seconds or 1:15.
    report(75);
    page_pvw_indicators_show();
    EXPECT_STREQ(lv_label_get_text(ui->home_onair_time_label), "000:01:15");
    // Switched off: the time goes back to 0 although the engine's last report still says it pushes.
    stream_state_set(IndicatorState::Off);
    page_pvw_indicators_show();
    EXPECT_STREQ(lv_label_get_text(ui->home_onair_time_label), "000:00:00");
    engine_reply_state_reset();
    indicators_reset();
}

// The colour-coded setters reach the home screen as the states do, and leave the states alone.
TEST_F(HomePage, ColourCodedIndicatorsReachTheHomeScreen) {
    room_hooks_install();
    auto colour = [](lv_obj_t* l) { return lv_obj_get_style_text_color(l, 0).full & 0xFFFFFF; };
    indicators_reset();
    page_pvw_indicators_show();
    struct Case {
        bool (*set)(uint32_t);
        lv_obj_t* label;
    };
    // Each setter is paired with the label it must colour, so recording and streaming go through
    // the same checks.
    const Case cases[] = {{record_indicator_colour_set, ui->home_rec_label},
                          {stream_indicator_colour_set, ui->home_onair_label}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.set(kIndicatorColourOn));
        page_pvw_indicators_show();
        EXPECT_EQ(colour(c.label), 0xFF0000u);
        ASSERT_TRUE(c.set(kIndicatorColourOff));
        page_pvw_indicators_show();
        EXPECT_EQ(colour(c.label), 0xFFFFFFu);
    }
    EXPECT_EQ(record_state_get(), IndicatorState::Off);
    EXPECT_EQ(stream_state_get(), IndicatorState::Off);
    indicators_reset();
}

TEST_F(HomePage, TopSwipeOpensAClosedMenuAndClosesAnOpenOne) {
    // The fixture left the menu closed, so this first swipe takes the opening branch: panel 1 with
    // INPUT highlighted. The second swipe finds panel 2 open and has to drop the highlight along
    // with the panel.
    page_main_menu_gesture_top_event();
    EXPECT_TRUE(page_main_menu_page1_is_shown());
    EXPECT_EQ(page_main_menu_highlighted(), ui->home_menu_input_imgbtn);
    page_main_menu_key_menu(2);
    page_main_menu_gesture_top_event();
    EXPECT_TRUE(page_main_menu_is_closed()) << "panel 2 open: the swipe closes the menu";
    EXPECT_EQ(page_main_menu_highlighted(), nullptr);
}

TEST_F(HomePage, FocusedClickAndDirectHighlight) {
    page_main_menu_group_init();
    lv_group_focus_obj(ui->home_menu_views_imgbtn);
    // The watch begins after the focus is set, so whatever the focus change sends stays out of the
    // log and the exact comparison below sees the click alone.
    log.watch(ui->home_menu_views_imgbtn, "views");
    page_main_menu_focused_click();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"views:CLICKED"}));
    // Two highlights in a row show that the second takes the PRESSED state away from the first.
    // Neither call opens a panel.
    page_main_menu_item_highlight(ui->home_menu_ptz_imgbtn);
    page_main_menu_item_highlight(ui->home_menu_pip_imgbtn);
    EXPECT_EQ(page_main_menu_highlighted(), ui->home_menu_pip_imgbtn);
    EXPECT_FALSE(lv_obj_has_state(ui->home_menu_ptz_imgbtn, LV_STATE_PRESSED));
    EXPECT_TRUE(lv_obj_has_state(ui->home_menu_pip_imgbtn, LV_STATE_PRESSED));
    EXPECT_TRUE(page_main_menu_is_closed()) << "the panels are not touched";
}

TEST_F(HomePage, WindowMaskBitTest) {
    // Takes an index and an on value, not a ready mask: index 2 sets the bit worth 4.
    page_pvw_window_sel_set(2, 1);
    const struct {
        int index;
        bool set;
    } cases[] = {{2, true}, {0, false}, {3, false}, {4, false}, {-1, false}, {31, false}};
    // Besides clear bits, the cases ask for indexes that belong to no window. Shifting by -1 would
    // be undefined in C++, so such an index has to answer false without relying on a shift.
    for (const auto& c : cases)
        EXPECT_EQ(page_pvw_window_sel_test(c.index), c.set) << c.index;
}

TEST_F(HomePage, TickersCountWrapAndColourTheirIndicator) {
    auto colour = [](lv_obj_t* l) { return lv_obj_get_style_text_color(l, 0).full & 0xFFFFFF; };
    struct Case {
        PvwTicker which;
        lv_obj_t* label;
        lv_obj_t* time;
    } cases[] = {{PvwTicker::Record, ui->home_rec_label, ui->home_rec_time_label},
                 {PvwTicker::Stream, ui->home_onair_label, ui->home_onair_time_label}};
    for (const Case& c : cases) {
        // The reset puts both counters back to 0, so the second case does not start from what the
        // first one left.
        page_home_reset();
        // Each call stands for one second, and the flag says whether the indicator runs. An idle
        // tick only draws white and zero.
        page_pvw_time_tick(c.which, false);
        EXPECT_EQ(colour(c.label), 0xFFFFFFu);
        EXPECT_STREQ(lv_label_get_text(c.time), "000:00:00") << "idle: no count";
        // 61 running ticks carry once from seconds into minutes and give 1:01.
        for (int s = 0; s < 61; ++s)
            page_pvw_time_tick(c.which, true);
        EXPECT_EQ(colour(c.label), 0xFF0000u);
        EXPECT_STREQ(lv_label_get_text(c.time), "000:01:01");
        // The 61 ticks already made are subtracted: 86400 - 61 = 86339 more complete exactly one
        // day.
        for (int s = 0; s < 24 * 3600 - 61; ++s)
            page_pvw_time_tick(c.which, true);
        const PvwTime t = page_pvw_ticker_time(c.which);
        EXPECT_EQ(t.hours + t.minutes + t.seconds, 0u) << "24 hours wrap to 0";
    }
}

}  // namespace
