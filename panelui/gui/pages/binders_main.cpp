// The binders of the home, tips, OUTPUT and record configuration screens.
#include "panelui/gui/pages/binder_shapes.h"
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/pages/page_home.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_record_config.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/gui/pages/pages.h"

using namespace binder;
using S = ScreenSet;

namespace {

// ---- Home ----

void home_screen_event(lv_event_t* e) {
    // Home has its own callback because it also needs gestures, which the common screen shape does
    // not pass on.
    switch (code(e)) {
        case LV_EVENT_SCREEN_LOADED:
            page_main_menu_loaded();
            break;
        case LV_EVENT_SCREEN_UNLOADED:
            page_main_menu_unloaded();
            break;
        case LV_EVENT_GESTURE: {
            lv_indev_t* indev = lv_indev_get_act();
            // An event sent from code may have no input device behind it, and then there is no
            // direction to read.
            if (!indev) break;
            const lv_dir_t dir = lv_indev_get_gesture_dir(indev);
            // Left and right have the same effect, as the swipe operation is not told the
            // direction; up and down do nothing.
            if (dir == LV_DIR_LEFT || dir == LV_DIR_RIGHT) {
                // Makes the toolkit ignore the rest of this touch until the finger lifts, so that
                // a swipe begun on a button does not also end as a click on it.
                lv_indev_wait_release(indev);
                page_main_menu_swipe();
            }
            break;
        }
        default:
            break;
    }
}

// Home is always the screen being left here, so a menu entry names just its target, that screen's
// rebuild flag and its builder. page_main_menu_btn_event runs first, after nav has tested for a
// click and before the target is loaded.
template <lv_obj_t* S::*Target, bool S::*Del, ScreenBuilder Builder>
void home_menu(lv_event_t* e) {
    nav<Target, Del, &S::home_scr_del, Builder, page_main_menu_btn_event>(e);
}

// ---- Output ----

template <lv_obj_t* S::*Item>
void output_subpage_back(lv_event_t* e) {
    // Item is a member pointer that is looked up in g_screen_set at the click, not at binding, so
    // the focus goes to the menu button the set holds at that moment.
    if (code(e) == LV_EVENT_CLICKED) page_output_menu_focus(g_screen_set.*Item);
}

// This and the next three openers do not test the event code themselves; they depend on being
// bound through plain, which lets only clicks pass.
void output_bitrate_open(lv_event_t* e) {
    page_output_bitrate_open(lv_event_get_target(e));
}
void output_mode_open(lv_event_t* e) {
    page_output_mode_open(lv_event_get_target(e));
}
void output_config_open(lv_event_t* e) {
    page_output_record_config_open(lv_event_get_target(e));
}
void output_edit_open(lv_event_t* e) {
    page_output_custom_edit_open(lv_event_get_target(e));
}

// ---- Record configuration ----

template <int Channel>
void record_config_check(lv_event_t* e) {
    // Channel 0 is PGM and 1 to 6 are the inputs, as the binder below pairs them; the row
    // callbacks use the same numbers.
    if (code(e) == LV_EVENT_CLICKED) page_record_config_check_event(Channel);
}
template <int Channel>
void record_config_row(lv_event_t* e) {
    // A channel has two separate buttons: for input 3 the check button calls the check operation
    // with 3, and the row button calls this one with 3.
    if (code(e) == LV_EVENT_CLICKED) page_record_config_row_event(Channel);
}
template <int Index>
void record_config_rate(lv_event_t* e) {
    // Index follows the order of the rate buttons, from 0 for low to 5 for ultra, so reordering
    // the buttons means changing these numbers too.
    if (code(e) == LV_EVENT_CLICKED) page_record_config_bitrate_event(Index);
}
template <int Row>
void record_config_format(lv_event_t* e) {
    // Row is the button's position, counted from 0: the button named format_6 passes 5. Which
    // format that stands for is left to the page.
    if (code(e) == LV_EVENT_CLICKED) page_record_config_format_event(Row);
}

}  // namespace

void bind_events_home(ScreenSet* ui) {
    on(ui->home_scr, home_screen_event);
    // The window callback receives the event and no input number, so the page has to find the
    // input from the target.
    for (lv_obj_t* w : {ui->home_in1_window_btn, ui->home_in2_window_btn, ui->home_in3_window_btn,
                        ui->home_in4_window_btn, ui->home_in5_window_btn, ui->home_in6_window_btn})
        on(w, plain<page_pvw_window_event>);
    // The template arguments must belong together: the pointer, the flag and the builder all have
    // to be those of one screen, and the compiler does not notice a mix, since the types are the
    // same for every screen.
    on(ui->home_menu_input_imgbtn, home_menu<&S::input_scr, &S::input_scr_del, setup_screen_input>);
    on(ui->home_menu_output_imgbtn,
       home_menu<&S::output_scr, &S::output_scr_del, setup_screen_output>);
    on(ui->home_menu_audio_imgbtn, home_menu<&S::audio_scr, &S::audio_scr_del, setup_screen_audio>);
    on(ui->home_menu_views_imgbtn, home_menu<&S::views_scr, &S::views_scr_del, setup_screen_views>);
    on(ui->home_menu_effect_imgbtn,
       home_menu<&S::effect_scr, &S::effect_scr_del, setup_screen_effect>);
    on(ui->home_menu_ptz_imgbtn, home_menu<&S::ptz_scr, &S::ptz_scr_del, setup_screen_ptz>);
    on(ui->home_menu_pip_imgbtn, home_menu<&S::pip_scr, &S::pip_scr_del, setup_screen_pip>);
    on(ui->home_menu_key_imgbtn,
       home_menu<&S::chroma_key_scr, &S::chroma_key_scr_del, setup_screen_chroma_key>);
    on(ui->home_menu_settings_imgbtn,
       home_menu<&S::setting_scr, &S::setting_scr_del, setup_screen_setting>);
    binder_call_note("bind_events_home", ui->home_scr);
}

// The widget record is filled by position and again on each build, so its order must match the
// fields of TipsWidgets, and a rebuilt screen replaces the old pointers before its callbacks are
// attached.
void bind_events_tips(ScreenSet* ui) {
    // The tips page writes its texts and shows its spinner and button through these.
    tips_widgets() = TipsWidgets{ui->tips_title_label, ui->tips_message_label, ui->tips_spinner,
                                 ui->tips_action_btn, ui->tips_action_btn_label};
    on(ui->tips_scr, screen<page_tips_loaded, page_tips_unloaded>);
    on(ui->tips_action_btn, click<page_tips_btn_event>);
    binder_call_note("bind_events_tips", ui->tips_scr);
}

void bind_events_output(ScreenSet* ui) {
    on(ui->output_scr, screen<page_output_screen_loaded, page_output_screen_unloaded>);
    // Focus alone is enough to run the menu operation, so moving through these four entries
    // already reaches the page without a click.
    for (lv_obj_t* b : {ui->output_format_btn, ui->output_stream_btn, ui->output_record_btn,
                        ui->output_test_pattern_btn})
        on(b, menu_item<page_output_menu_event>);
    // Each of these four back buttons names the menu button that belongs to its own panel, and the
    // page is asked to focus that one.
    on(ui->output_format_back_btn, output_subpage_back<&S::output_format_btn>);
    on(ui->output_stream_back_btn, output_subpage_back<&S::output_stream_btn>);
    on(ui->output_record_back_btn, output_subpage_back<&S::output_record_btn>);
    on(ui->output_test_pattern_back_btn, output_subpage_back<&S::output_test_pattern_btn>);
    // These panels are left through one common operation that is not told where the click came
    // from. The No button of the disk format question is among them, so declining does the same as
    // going back.
    for (lv_obj_t* b : {ui->output_bitrate_back_btn, ui->output_mode_back_btn,
                        ui->output_disk_info_back_btn, ui->output_config_back_btn,
                        ui->output_disk_format_back_btn, ui->output_disk_format_no_btn})
        on(b, click<page_output_back_to_menu>);
    // The operation gets the clicked button itself, so the page has to recognise each format by
    // its widget; a new format button needs an entry here and a match there.
    for (lv_obj_t* b : {ui->output_format_custom_btn, ui->output_format_2160p60_btn,
                        ui->output_format_2160p50_btn, ui->output_format_2160p30_btn,
                        ui->output_format_1080p60_btn, ui->output_format_1080p50_btn})
        on(b, click_target<page_output_format_select>);
    on(ui->output_custom_edit_btn, plain<output_edit_open>);
    on(ui->output_color_bar_btn, click_target<page_output_test_pattern_event>);
    on(ui->output_color_bar_sw, click_target<page_output_test_pattern_event>);
    for (lv_obj_t* b :
         {ui->output_rate_low_btn, ui->output_rate_medium_low_btn, ui->output_rate_medium_btn,
          ui->output_rate_medium_high_btn, ui->output_rate_high_btn, ui->output_rate_ultra_btn})
        on(b, click_target<page_output_bitrate_select>);
    for (lv_obj_t* b :
         {ui->output_stream_onoff_btn, ui->output_stream_sw, ui->output_ndi_btn, ui->output_ndi_sw})
        on(b, click_target<page_output_stream_panel_click>);
    // URL rows are named from 1 and passed from 0, so url4 toggles row 3.
    on(ui->output_url1_btn, index<page_output_url_row_toggle, 0>);
    on(ui->output_url2_btn, index<page_output_url_row_toggle, 1>);
    on(ui->output_url3_btn, index<page_output_url_row_toggle, 2>);
    on(ui->output_url4_btn, index<page_output_url_row_toggle, 3>);
    // The stream and record bitrate buttons open through the same function, and the target passed
    // on is what tells the page which of the two is being set.
    on(ui->output_stream_bitrate_btn, plain<output_bitrate_open>);
    on(ui->output_record_bitrate_btn, plain<output_bitrate_open>);
    on(ui->output_stream_mode_btn, plain<output_mode_open>);
    on(ui->output_record_config_btn, plain<output_config_open>);
    on(ui->output_disk_info_btn, click<page_output_disk_info_open>);
    // Formatting takes two clicks: this button calls the open operation, and the start operation
    // is bound to the Yes button alone.
    on(ui->output_disk_format_btn, click<page_output_disk_format_open>);
    on(ui->output_record_status_btn, click<page_output_record_toggle>);
    on(ui->output_disk_format_yes_btn, click<page_output_disk_format_start>);
    // The record audio button and its switch get a callback that does nothing, so a click on them
    // reaches no page operation from here.
    on(ui->output_rec_audio_btn, none);
    on(ui->output_rec_audio_sw, none);
    // Leaves for home with no page step first; whatever the page must do on leaving belongs in its
    // unloaded operation.
    on(ui->output_back_btn,
       nav<&S::home_scr, &S::home_scr_del, &S::output_scr_del, setup_screen_home>);
    binder_call_note("bind_events_output", ui->output_scr);
}

void bind_events_record_config(ScreenSet* ui) {
    on(ui->record_config_scr,
       screen<page_record_config_screen_loaded, page_record_config_screen_unloaded>);
    // The check buttons and the rows below are two parallel lists over channels 0 to 6; a number
    // changed in one has to be changed in the other, or a row and its check button would act on
    // different channels.
    on(ui->record_config_pgm_check_btn, record_config_check<0>);
    on(ui->record_config_in1_check_btn, record_config_check<1>);
    on(ui->record_config_in2_check_btn, record_config_check<2>);
    on(ui->record_config_in3_check_btn, record_config_check<3>);
    on(ui->record_config_in4_check_btn, record_config_check<4>);
    on(ui->record_config_in5_check_btn, record_config_check<5>);
    on(ui->record_config_in6_check_btn, record_config_check<6>);
    on(ui->record_config_pgm_btn, record_config_row<0>);
    on(ui->record_config_in1_btn, record_config_row<1>);
    on(ui->record_config_in2_btn, record_config_row<2>);
    on(ui->record_config_in3_btn, record_config_row<3>);
    on(ui->record_config_in4_btn, record_config_row<4>);
    on(ui->record_config_in5_btn, record_config_row<5>);
    on(ui->record_config_in6_btn, record_config_row<6>);
    on(ui->record_config_rate_low_btn, record_config_rate<0>);
    on(ui->record_config_rate_medium_low_btn, record_config_rate<1>);
    on(ui->record_config_rate_medium_btn, record_config_rate<2>);
    on(ui->record_config_rate_medium_high_btn, record_config_rate<3>);
    on(ui->record_config_rate_high_btn, record_config_rate<4>);
    on(ui->record_config_rate_ultra_btn, record_config_rate<5>);
    on(ui->record_config_format_1_btn, record_config_format<0>);
    on(ui->record_config_format_2_btn, record_config_format<1>);
    on(ui->record_config_format_3_btn, record_config_format<2>);
    on(ui->record_config_format_4_btn, record_config_format<3>);
    on(ui->record_config_format_5_btn, record_config_format<4>);
    on(ui->record_config_format_6_btn, record_config_format<5>);
    // Two ways back that must not be confused: this one calls a page operation and loads no screen
    // by itself, while the next one loads the output screen.
    on(ui->record_config_menu_back_btn, click<page_record_config_back_to_menu>);
    on(ui->record_config_back_btn,
       nav<&S::output_scr, &S::output_scr_del, &S::record_config_scr_del, setup_screen_output>);
    binder_call_note("bind_events_record_config", ui->record_config_scr);
}
