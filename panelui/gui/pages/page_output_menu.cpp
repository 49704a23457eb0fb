// The output page's navigation: the main menu, the sub-pages and pop-ups with their focus groups,
// and the Format, Bitrate and Test Pattern choices.
#include <cstdio>
#include <initializer_list>

#include "panelui/engine/board_status.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_output_state.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/gui/pages/picture_clicks.h"
#include "panelui/gui/pages/veil.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/video/video_format.h"

namespace {

using output_ui::ui;

// Widgets are named by member pointers and looked up through ui() at each use, so the constant
// table holds no widget addresses that could go stale. The id is what output_format_set takes and
// output_format_id_get reports.
struct FormatRow {
    lv_obj_t* ScreenSet::*row;
    lv_obj_t* ScreenSet::*mark;
    int id;
};
// The order here is also the focus order of the Format sub-page, since subpage_rows walks this
// table.
const FormatRow kOutputFormatRows[] = {
    {&ScreenSet::output_format_custom_btn, &ScreenSet::output_format_custom_radio_img, 124},
    {&ScreenSet::output_format_2160p60_btn, &ScreenSet::output_format_2160p60_radio_img, 76},
    {&ScreenSet::output_format_2160p50_btn, &ScreenSet::output_format_2160p50_radio_img, 75},
    {&ScreenSet::output_format_2160p30_btn, &ScreenSet::output_format_2160p30_radio_img, 74},
    {&ScreenSet::output_format_1080p60_btn, &ScreenSet::output_format_1080p60_radio_img, 10},
    {&ScreenSet::output_format_1080p50_btn, &ScreenSet::output_format_1080p50_radio_img, 12},
};

// There is no id field: a row's position in the table is the index that stream_bitrate_set
// receives and the settings hold, so reordering the rows changes their meaning.
struct RateRow {
    lv_obj_t* ScreenSet::*row;
    lv_obj_t* ScreenSet::*mark;
};
// Index 0-5: 2, 4, 6, 8, 16, 32 Mbit/s.
const RateRow kOutputRateRows[] = {
    {&ScreenSet::output_rate_low_btn, &ScreenSet::output_rate_low_radio_img},
    {&ScreenSet::output_rate_medium_low_btn, &ScreenSet::output_rate_medium_low_radio_img},
    {&ScreenSet::output_rate_medium_btn, &ScreenSet::output_rate_medium_radio_img},
    {&ScreenSet::output_rate_medium_high_btn, &ScreenSet::output_rate_medium_high_radio_img},
    {&ScreenSet::output_rate_high_btn, &ScreenSet::output_rate_high_radio_img},
    {&ScreenSet::output_rate_ultra_btn, &ScreenSet::output_rate_ultra_radio_img},
};

// Where the record sub-page puts its rows once the Bitrate row is hidden: Configuration, Disk Info
// and Disk Format move up into its place, so Configuration shows without scrolling.
struct Place {
    lv_obj_t* ScreenSet::*obj;
    lv_coord_t x, y;
};
// The rows stand 170 pixels apart (380, 550, 720), and each imgbtn lies 42 to 45 pixels below the
// top of its row. Moving a row means changing both of its entries.
const Place kRecordRowsUp[] = {
    {&ScreenSet::output_record_config_btn, 44, 380},
    {&ScreenSet::output_disk_info_btn, 44, 550},
    {&ScreenSet::output_disk_format_btn, 44, 720},
    {&ScreenSet::output_record_config_imgbtn, 800, 422},
    {&ScreenSet::output_disk_info_imgbtn, 800, 595},
    {&ScreenSet::output_disk_format_imgbtn, 800, 765},
};

// Holds null pointers until menu_buttons_fill has run. Code that loops over it fills it again
// first, so it follows the widgets the screen set holds at that moment.
lv_obj_t* menu_buttons[5];

void menu_buttons_fill() {
    ScreenSet* u = ui();
    lv_obj_t* b[5] = {u->output_format_btn, u->output_stream_btn, u->output_record_btn,
                      u->output_test_pattern_btn, u->output_back_btn};
    for (int i = 0; i < 5; ++i)
        menu_buttons[i] = b[i];
}

// The veil over the format list while the REC indicator is not off.
void format_veil_show(bool on) {
    ScreenSet* u = ui();
    veil_show(u->output_rec_notice_cont, u->output_format_back_btn, u->output_format_cont, on);
}

// The notice's visibility is itself the record of the veil; there is no separate flag that could
// disagree with the screen.
bool format_veiled() {
    return output_ui::shown(ui()->output_rec_notice_cont);
}

void panels_hide() {
    ScreenSet* u = ui();
    for (lv_obj_t* p :
         {u->output_format_cont, u->output_stream_cont, u->output_record_cont,
          u->output_test_pattern_cont, u->output_bitrate_cont, u->output_mode_cont,
          u->output_disk_info_cont, u->output_config_cont, u->output_disk_format_cont})
        output_ui::show(p, false);
    // The notice is taken down through format_veil_show and not in the loop above, because
    // veil_show is also given the list and its back button.
    format_veil_show(false);
}

// Both labels show the one stream_bitrate_choice setting, so streaming and recording display the
// same rate.
void rate_labels_show() {
    const int index = settings_get()->stream_bitrate_choice;
    output_ui::text(ui()->output_stream_bitrate_label, lang_bitrate_choice_text(index));
    output_ui::text(ui()->output_record_bitrate_label, lang_bitrate_choice_text(index));
}

void rate_marks_show() {
    const int index = settings_get()->stream_bitrate_choice;
    // Marks at most one row; an index outside 0 to 5 leaves all six unmarked.
    for (int i = 0; i < 6; ++i)
        output_ui::radio(ui()->*kOutputRateRows[i].mark, i == index);
}

void restyle(lv_obj_t* const* objs, int count) {
    for (int i = 0; i < count; ++i) {
        output_ui::state_clear(objs[i]);
        output_ui::style_normal(objs[i]);
    }
}

// The rows of a sub-page in focus order.
int subpage_rows(lv_obj_t* item, lv_obj_t** out) {
    ScreenSet* u = ui();
    int n = 0;
    // Appends without a bounds check. Callers pass 16 slots, and the longest lists, Format and
    // Stream, use 8.
    auto add = [&](lv_obj_t* o) { out[n++] = o; };
    if (item == u->output_format_btn) {
        for (const FormatRow& r : kOutputFormatRows)
            add(u->*r.row);
        add(u->output_custom_edit_btn);
        add(u->output_format_back_btn);
    } else if (item == u->output_stream_btn) {
        add(u->output_stream_onoff_btn);
        add(u->output_stream_bitrate_btn);
        add(u->output_ndi_btn);
        add(u->output_url1_btn);
        add(u->output_url2_btn);
        add(u->output_url3_btn);
        add(u->output_url4_btn);
        add(u->output_stream_back_btn);
    } else if (item == u->output_record_btn) {
        // The record Bitrate row is left out because page_output_subpage_show hides it; listed
        // here, it would give the encoder a stop on an invisible row.
        add(u->output_record_status_btn);
        add(u->output_record_config_btn);
        add(u->output_disk_info_btn);
        add(u->output_disk_format_btn);
        add(u->output_record_back_btn);
    } else if (item == u->output_test_pattern_btn) {
        add(u->output_color_bar_btn);
        add(u->output_test_pattern_back_btn);
    }
    // Stays 0 for an item without a sub-page, such as the menu's back button.
    return n;
}

}  // namespace

void page_output_format_refresh() {
    char t[64];
    // A custom format of 1920 by 1080 at 60 reads "1920 x 1080 @ 60" after two leading blanks.
    std::snprintf(t, sizeof t, "%s%d x %d @ %d", "  ",
                  static_cast<uint16_t>(custom_format_width_get()),
                  static_cast<uint16_t>(custom_format_height_get()),
                  static_cast<uint16_t>(custom_format_rate_get()));
    output_ui::text(ui()->output_format_custom_btn_label, t);
    output_ui::text(ui()->output_custom_tag_label, lang_text(154));
    const int id = output_format_id_get();
    // The marks come from the format in force, not from the row last touched; an id missing from
    // the table leaves every row unmarked.
    for (const FormatRow& r : kOutputFormatRows)
        output_ui::radio(ui()->*r.mark, r.id == id);
}

// Displays a sub-page without moving the focus group or in_subpage, so the menu can preview it
// while focus moves across the buttons. page_output_subpage_enter is the step that goes inside. An
// item without a sub-page just leaves all panels hidden.
void page_output_subpage_show(lv_obj_t* item) {
    ScreenSet* u = ui();
    panels_hide();
    lv_obj_t* rows[16];
    const int n = subpage_rows(item, rows);
    if (item == u->output_format_btn) {
        output_ui::show(u->output_format_cont, true);
        restyle(rows, n);
        pictures_pass_clicks(u->output_format_cont);
        page_output_format_refresh();
        // panels_hide has already taken the veil down, so it is decided here from the REC state at
        // the time of opening.
        format_veil_show(record_state_get() != IndicatorState::Off);
    } else if (item == u->output_stream_btn) {
        stream_session_opened();
        // The file is read on the loader thread; the rows are drawn again once it is in.
        stream_urls_load_start(page_output_stream_urls_show);
        output_ui::show(u->output_stream_cont, true);
        restyle(rows, n);
        pictures_pass_clicks(u->output_stream_cont);
        output_ui::checked(u->output_stream_sw, stream_session_view().push_on);
        output_ui::checked(u->output_ndi_sw, stream_session_view().ndi_on);
        rate_labels_show();
        // A mode other than 0 or 1 leaves the label's text as it is.
        const int mode = settings_get()->stream_display_mode;
        if (mode == 0) output_ui::text(u->output_stream_mode_label, "Vertical");
        if (mode == 1) output_ui::text(u->output_stream_mode_label, "Horizontal");
        page_output_stream_urls_show();
    } else if (item == u->output_record_btn) {
        restyle(rows, n);
        for (lv_obj_t* o : {u->output_record_bitrate_btn, u->output_record_bitrate_label,
                            u->output_record_bitrate_imgbtn})
            output_ui::show(o, false);
        // The coordinates are fixed positions, not offsets, so applying them at each opening does
        // not shift the rows further.
        for (const Place& p : kRecordRowsUp)
            if (lv_obj_t* o = u->*p.obj) lv_obj_set_pos(o, p.x, p.y);
        output_ui::show(u->output_record_cont, true);
        pictures_pass_clicks(u->output_record_cont);
        // Comes after restyle, which clears the rows' states; the other way round, the disabled
        // state set when there is no disk could be lost.
        page_output_disk_status_show();
    } else if (item == u->output_test_pattern_btn) {
        output_ui::show(u->output_test_pattern_cont, true);
        restyle(rows, n);
        pictures_pass_clicks(u->output_test_pattern_cont);
        page_output_init_tpmode_sw();
    }
}

// Hands the encoder the rows in place of the menu buttons. group_set focuses the first row, so a
// caller that wants another one must call lv_group_focus_obj afterwards.
void page_output_subpage_enter(lv_obj_t* item) {
    OutputPageState& st = output_state();
    st.in_subpage = 1;
    lv_obj_t* rows[16];
    const int n = subpage_rows(item, rows);
    for (int i = 0; i < n; ++i)
        output_ui::state_clear(rows[i]);
    output_ui::group_set(rows, n);
}

// Fills menu_buttons as a side effect, which page_output_menu_focus relies on when it passes the
// array to group_set.
void page_output_menu_states_clear() {
    menu_buttons_fill();
    for (lv_obj_t* b : menu_buttons)
        output_ui::state_clear(b);
}

// Returns to menu level with item current; null stands for Format. in_subpage drops to 0, so the
// next touch on a row can enter its sub-page again.
void page_output_menu_focus(lv_obj_t* item) {
    page_output_menu_states_clear();
    OutputPageState& st = output_state();
    if (!item) item = ui()->output_format_btn;
    st.current_item = item;
    st.in_subpage = 0;
    output_ui::group_set(menu_buttons, 5);
    // group_set has put the focus on the first button, so the wanted item is focused after it.
    if (item) lv_group_focus_obj(item);
}

void page_output_menu_event(lv_event_t* e) {
    lv_obj_t* target = lv_event_get_target(e);
    const lv_event_code_t code = lv_event_get_code(e);
    OutputPageState& st = output_state();
    st.current_item = target;
    std::printf("obj inex=%d,code =%d\r\n", static_cast<int>(lv_obj_get_index(target)), code);
    // Focus alone previews the sub-page, and a click enters it. The click shows no panel itself
    // and counts on the one the focus has already brought up.
    if (code == LV_EVENT_FOCUSED) {
        page_output_subpage_show(target);
    } else if (code == LV_EVENT_CLICKED) {
        // All five buttons go back to the normal look before the target is marked, or the previous
        // choice would stay highlighted too.
        menu_buttons_fill();
        for (lv_obj_t* b : menu_buttons)
            output_ui::style_normal(b);
        output_ui::style_selected(target);
        page_output_subpage_enter(target);
    }
}

void page_output_screen_loaded() {
    menu_buttons_fill();
    for (lv_obj_t* b : menu_buttons)
        output_ui::style_normal(b);
    OutputPageState& st = output_state();
    // Replaces a null current_item with Format, which the lines below need. It also resets
    // in_subpage to 0.
    page_output_menu_focus(st.current_item);
    page_output_subpage_show(st.current_item);
    // A remembered row means the screen was left from inside a sub-page, for instance to
    // Configuration. That sub-page is entered again with the focus on the row, and the memory is
    // cleared so that the next load starts at the menu.
    if (st.return_focus) {
        page_output_subpage_enter(st.current_item);
        output_ui::style_selected(st.current_item);
        lv_group_focus_obj(st.return_focus);
        st.return_focus = nullptr;
    }
}

void page_output_screen_unloaded() {
    OutputPageState& st = output_state();
    // Leaving from menu level forgets the item, so the next load starts on Format. Leaving from
    // inside a sub-page keeps it, so page_output_screen_loaded can come back to the same place.
    if (!st.in_subpage) st.current_item = nullptr;
    st.in_subpage = 0;
}

bool page_output_subpanel_is_shown() {
    if (!output_ui::screen_active()) return false;
    ScreenSet* u = ui();
    // Covers the pop-ups opened over a sub-page; the four sub-page panels themselves do not count.
    for (lv_obj_t* p : {u->output_config_cont, u->output_disk_format_cont, u->output_disk_info_cont,
                        u->output_bitrate_cont, u->output_mode_cont})
        if (output_ui::shown(p)) return true;
    return false;
}

// Goes from a pop-up back to its sub-page, not out to the main menu: in_subpage ends up as 1. The
// focus moves to the row that opened the pop-up, overriding the first row picked by group_set.
void page_output_back_to_menu() {
    OutputPageState& st = output_state();
    page_output_subpage_show(st.current_item);
    page_output_subpage_enter(st.current_item);
    output_ui::style_selected(st.current_item);
    if (st.return_focus) lv_group_focus_obj(st.return_focus);
}

void page_output_veil_follow() {
    // Only over the format list; opening the list decides afresh.
    if (!output_ui::shown(ui()->output_format_cont)) return;
    const bool on = record_state_get() != IndicatorState::Off;
    // Acts on a difference alone, so repeated calls with an unchanged REC state leave the veil
    // untouched.
    if (format_veiled() != on) format_veil_show(on);
}

void page_output_format_select(lv_obj_t* row) {
    // Under the veil the rows change nothing; the encoder still reaches them.
    if (format_veiled()) return;
    OutputPageState& st = output_state();
    // A touch can reach a row while the encoder is still on the menu. The sub-page is entered
    // first and the row focused second, since entering moves the focus to the first row.
    if (!st.in_subpage) {
        page_output_subpage_enter(ui()->output_format_btn);
        lv_group_focus_obj(row);
    }
    // A row that is not in the table sets no format; the refresh below then redraws the current
    // one.
    for (const FormatRow& r : kOutputFormatRows)
        if (ui()->*r.row == row) output_format_set(r.id);
    page_output_format_refresh();
}

void page_output_bitrate_open(lv_obj_t* row) {
    ScreenSet* u = ui();
    OutputPageState& st = output_state();
    if (!st.in_subpage) output_ui::style_selected(st.current_item);
    // From the Stream sub-page the focus returns to its Bitrate button whatever object was passed
    // in; from elsewhere it returns to that object.
    st.return_focus = st.current_item == u->output_stream_btn ? u->output_stream_bitrate_btn : row;
    panels_hide();
    output_ui::show(u->output_bitrate_cont, true);
    // Six rate rows and the back button; a new entry in kOutputRateRows needs a larger array and
    // new loop limits.
    lv_obj_t* group[7];
    for (int i = 0; i < 6; ++i)
        group[i] = u->*kOutputRateRows[i].row;
    group[6] = u->output_bitrate_back_btn;
    restyle(group, 7);
    pictures_pass_clicks(u->output_bitrate_cont);
    output_ui::group_set(group, 7);
    rate_marks_show();
}

// Stores the position of the touched row, so output_rate_high_btn gives 4, the 16 Mbit/s choice.
// The pop-up stays open, and the labels of the sub-pages behind it are updated at once.
void page_output_bitrate_select(lv_obj_t* row) {
    for (int i = 0; i < 6; ++i)
        if (ui()->*kOutputRateRows[i].row == row) stream_bitrate_set(i);
    rate_marks_show();
    rate_labels_show();
}

void page_output_mode_open(lv_obj_t* row) {
    ScreenSet* u = ui();
    OutputPageState& st = output_state();
    if (!st.in_subpage) output_ui::style_selected(st.current_item);
    st.return_focus = row;
    panels_hide();
    output_ui::show(u->output_mode_cont, true);
    page_output_group_set(OutputGroup::Mode);
}

void page_output_record_config_open(lv_obj_t* row) {
    OutputPageState& st = output_state();
    st.return_focus = row;
    // Set even when the row was touched from menu level: page_output_screen_unloaded would
    // otherwise drop current_item, and the return would land on Format instead of the sub-page
    // holding this row.
    st.in_subpage = 1;
    ScreenSet* u = ui();
    load_screen_animated(u, &u->record_config_scr, u->record_config_scr_del, &u->output_scr_del,
                         setup_screen_record_config, LV_SCR_LOAD_ANIM_NONE, 0, 0, false, false);
}

void page_output_custom_edit_open(lv_obj_t* row) {
    // The veil blocks editing the custom format just as it blocks choosing a row.
    if (format_veiled()) return;
    OutputPageState& st = output_state();
    st.return_focus = row;
    st.in_subpage = 1;
    page_custom_format_open(1);
}

void page_output_group_set(OutputGroup which) {
    ScreenSet* u = ui();
    // Two slots fit the largest case; a group with three widgets needs a bigger array.
    lv_obj_t* group[2] = {};
    int n = 0;
    switch (which) {
        case OutputGroup::Mode:
            group[n++] = u->output_mode_back_btn;
            break;
        case OutputGroup::DiskInfo:
            group[n++] = u->output_disk_info_back_btn;
            break;
        case OutputGroup::Configuration:
            group[n++] = u->output_rec_audio_btn;
            group[n++] = u->output_config_back_btn;
            break;
        case OutputGroup::TestPattern:
            group[n++] = u->output_color_bar_btn;
            group[n++] = u->output_test_pattern_back_btn;
            break;
    }
    output_ui::group_set(group, n);
}

int page_output_test_pattern_get() {
    return test_pattern_get();
}

void page_output_test_pattern_set(int on) {
    test_pattern_set(on);
    // The switch is set from the flag read back, not from the argument.
    page_output_init_tpmode_sw();
}

// Changes what is displayed, while in_subpage and the focus group stay as they are.
void page_output_subpage_reopen() {
    lv_obj_t* item = output_state().current_item;
    page_output_subpage_show(item ? item : ui()->output_format_btn);
}

void page_output_subpage_enter_from_menu(lv_obj_t* item, bool restyle) {
    // Inside a sub-page nothing happens, because entering again would throw the focus back to the
    // first row on each touch.
    if (output_state().in_subpage) return;
    if (restyle) {
        menu_buttons_fill();
        for (lv_obj_t* b : menu_buttons)
            output_ui::style_normal(b);
        output_ui::style_selected(item);
    }
    page_output_subpage_enter(item);
}

void page_output_init_tpmode_sw() {
    const int flag = test_pattern_get();
    std::printf("--%s--%d\r\n", __func__, flag);
    output_ui::checked(ui()->output_color_bar_sw, flag != 0);
}

void page_output_test_pattern_event(lv_obj_t* target) {
    ScreenSet* u = ui();
    // The switch carries its new state itself, so that state is copied to the flag. Any other
    // target, such as the Color Bar row, has no state to copy and flips the flag: 0 becomes 1, and
    // 1 becomes 0.
    if (target == u->output_color_bar_sw) {
        if (!output_state().in_subpage) {
            page_output_subpage_enter(u->output_test_pattern_btn);
            lv_group_focus_obj(u->output_color_bar_btn);
        }
        test_pattern_set(lv_obj_has_state(target, LV_STATE_CHECKED) ? 1 : 0);
    } else {
        test_pattern_set(test_pattern_get() <= 0 ? 1 : 0);
    }
    // Needed on both paths: after a touch on the row, this is what moves the switch to match the
    // flag.
    page_output_init_tpmode_sw();
}
