// The record configuration page: the channel list, a channel's format and bit-rate menu, and the
// rows redrawn from the entries after every bandwidth check.
#include "panelui/gui/pages/page_record_config.h"

#include <cstdio>

#include "panelui/engine/board_status.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_record_config_state.h"
#include "panelui/gui/pages/picture_clicks.h"
#include "panelui/gui/pages/veil.h"
#include "panelui/gui/pages/widget_state.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/video/video_format.h"

namespace {

using widget_state::show;
using widget_state::text;

using S = ScreenSet;

RecordConfigState g_record;

// Members are named by pointer-to-member, not by object, so the table can be constant while the
// widgets are looked up in the screen set at each use and may be null then.
struct ChannelWidgets {
    lv_obj_t* S::*check;
    lv_obj_t* S::*row;
    lv_obj_t* S::*format;
    lv_obj_t* S::*bitrate;
    const char* name;
};
// The index is the channel number used all over this page: 0 is PGM and 1-6 are the inputs, so
// channel ch records input ch - 1.
const ChannelWidgets kChannels[kRecordConfigChannels] = {
    {&S::record_config_pgm_check_btn, &S::record_config_pgm_btn, &S::record_config_pgm_format_label,
     &S::record_config_pgm_bitrate_label, "PGM"},
    {&S::record_config_in1_check_btn, &S::record_config_in1_btn, &S::record_config_in1_format_label,
     &S::record_config_in1_bitrate_label, "IN 1"},
    {&S::record_config_in2_check_btn, &S::record_config_in2_btn, &S::record_config_in2_format_label,
     &S::record_config_in2_bitrate_label, "IN 2"},
    {&S::record_config_in3_check_btn, &S::record_config_in3_btn, &S::record_config_in3_format_label,
     &S::record_config_in3_bitrate_label, "IN 3"},
    {&S::record_config_in4_check_btn, &S::record_config_in4_btn, &S::record_config_in4_format_label,
     &S::record_config_in4_bitrate_label, "IN 4"},
    {&S::record_config_in5_check_btn, &S::record_config_in5_btn, &S::record_config_in5_format_label,
     &S::record_config_in5_bitrate_label, "IN 5"},
    {&S::record_config_in6_check_btn, &S::record_config_in6_btn, &S::record_config_in6_format_label,
     &S::record_config_in6_bitrate_label, "IN 6"},
};

struct MenuRow {
    lv_obj_t* S::*row;
    lv_obj_t* S::*label;
    lv_obj_t* S::*mark;
};
// Top to bottom.
const MenuRow kMenuFormatRows[6] = {
    {&S::record_config_format_1_btn, &S::record_config_format_1_btn_label,
     &S::record_config_format_1_radio_img},
    {&S::record_config_format_2_btn, &S::record_config_format_2_btn_label,
     &S::record_config_format_2_radio_img},
    {&S::record_config_format_3_btn, &S::record_config_format_3_btn_label,
     &S::record_config_format_3_radio_img},
    {&S::record_config_format_4_btn, &S::record_config_format_4_btn_label,
     &S::record_config_format_4_radio_img},
    {&S::record_config_format_5_btn, &S::record_config_format_5_btn_label,
     &S::record_config_format_5_radio_img},
    {&S::record_config_format_6_btn, &S::record_config_format_6_btn_label,
     &S::record_config_format_6_radio_img},
};
// Same order as the menu rows, so a row number picks its id directly. 124 is the custom format,
// whose size and rate come from the custom format settings.
const int kPgmFormatIds[6] = {124, 76, 75, 74, 10, 12};
// Low to Ultra: 2, 4, 6, 8, 16, 32 Mbit/s.
const MenuRow kMenuRateRows[6] = {
    {&S::record_config_rate_low_btn, &S::record_config_rate_low_btn_label,
     &S::record_config_rate_low_radio_img},
    {&S::record_config_rate_medium_low_btn, &S::record_config_rate_medium_low_btn_label,
     &S::record_config_rate_medium_low_radio_img},
    {&S::record_config_rate_medium_btn, &S::record_config_rate_medium_btn_label,
     &S::record_config_rate_medium_radio_img},
    {&S::record_config_rate_medium_high_btn, &S::record_config_rate_medium_high_btn_label,
     &S::record_config_rate_medium_high_radio_img},
    {&S::record_config_rate_high_btn, &S::record_config_rate_high_btn_label,
     &S::record_config_rate_high_radio_img},
    {&S::record_config_rate_ultra_btn, &S::record_config_rate_ultra_btn_label,
     &S::record_config_rate_ultra_radio_img},
};

// Shared by all calls of fit_text: each call overwrites the text of the one before, so a returned
// pointer has to be used before the next call.
char g_label[64];

S* ui() {
    return &g_screen_set;
}

bool screen_active() {
    lv_disp_t* d = lv_disp_get_default();
    return d && ui()->record_config_scr && lv_disp_get_scr_act(d) == ui()->record_config_scr;
}

void radio(lv_obj_t* img, bool on) {
    if (img) lv_img_set_src(img, on ? &img_radio_on : &img_radio_off);
}

// Replaces the whole content of the default group. The array order becomes the encoder's order,
// and null entries are skipped, so callers may list widgets that do not exist.
void group_set(lv_obj_t* const* objs, int count) {
    lv_group_t* g = lv_group_get_default();
    if (!g) return;
    lv_group_remove_all_objs(g);
    for (int i = 0; i < count; ++i)
        if (objs[i]) lv_group_add_obj(g, objs[i]);
}

// Format 127 stands for no signal; everything else is written out as size and rate, for example
// 1920x1080x60.
const char* fit_text(const RecordFit& f) {
    if (f.format == 127) return "NO INPUT";
    std::snprintf(g_label, sizeof g_label, "%dx%dx%d", f.width, f.height, f.rate);
    return g_label;
}

// Returns a copy of the channel's entry in the form of a candidate, so that the two can be
// compared directly when the input menu is marked.
RecordFit entry(int ch) {
    const EncodeChannelConfig& c = record_config_channels()[ch];
    return {static_cast<int>(c.format_id), c.width, c.height, c.rate};
}

// PGM is always drawn as checked. For an input, a missing allowance wins over the enabled flag: a
// channel that is enabled but not allowed is drawn as disabled.
void checkbox_picture(int ch) {
    CheckPicture kind = CheckPicture::Checked;
    if (ch != 0) {
        if (!g_record.allowed[ch])
            kind = CheckPicture::Disabled;
        else if (!record_config_channels()[ch].enabled)
            kind = CheckPicture::Unchecked;
    }
    page_record_config_check_picture_set(ch, kind);
}

// Above 123 only 124 and 126 have a name to show, besides 127 for no input; other ids give an
// empty text.
const char* pgm_format_text(int id) {
    if (id == 127) return "NO INPUT";
    if (id > 123 && id != 124 && id != 126) return "";
    return video_format_name(id);
}

void rows_redraw() {
    S* u = ui();
    // Starts at 1 because PGM is never disabled. The states come from allowed[], so a bandwidth
    // check has to run before the redraw for the rows to be current.
    for (int ch = 1; ch < kRecordConfigChannels; ++ch)
        for (lv_obj_t* o : {u->*kChannels[ch].check, u->*kChannels[ch].row}) {
            if (!o) continue;
            if (g_record.allowed[ch])
                lv_obj_clear_state(o, LV_STATE_DISABLED);
            else
                lv_obj_add_state(o, LV_STATE_DISABLED);
        }
    for (int ch = 0; ch < kRecordConfigChannels; ++ch) {
        checkbox_picture(ch);
        page_record_config_format_label_set(ch);
        page_record_config_bitrate_label_set(ch);
    }
}

void rate_marks_redraw() {
    // The remainder keeps the mark on one of the six rows whatever value was stored: 8 marks row
    // 2.
    const int index = static_cast<int>(record_config_channels()[g_record.page].bitrate_choice % 6);
    for (int i = 0; i < 6; ++i)
        radio(ui()->*kMenuRateRows[i].mark, i == index);
}

// The PGM menu has six fixed rows, unlike an input's. They are all shown again here because an
// input's menu, which uses the same widgets, hides the rows it does not need. If the stored format
// is none of the six, no row is marked.
void pgm_menu_init() {
    S* u = ui();
    const int id = static_cast<int>(record_config_channels()[0].format_id);
    for (int r = 0; r < 6; ++r) {
        show(u->*kMenuFormatRows[r].row, true);
        show(u->*kMenuFormatRows[r].mark, true);
        text(u->*kMenuFormatRows[r].label, video_format_name(kPgmFormatIds[r]));
        radio(u->*kMenuFormatRows[r].mark, kPgmFormatIds[r] == id);
    }
}

void format_menu_init() {
    if (g_record.page == 0)
        pgm_menu_init();
    else
        page_recode_config_input_format_menu_init();
}

// The veil over the list and the menu while the REC indicator is not off; the list's back button
// rides on it.
void veil_set(bool on) {
    S* u = ui();
    veil_show(u->record_config_rec_notice_cont, u->record_config_back_btn,
              u->record_config_main_cont, on);
}

// The notice is visible as built until the screen is first shown: only the shown screen is veiled.
bool veiled() {
    return screen_active() && obj_is_visible(ui()->record_config_rec_notice_cont);
}

void list_show() {
    S* u = ui();
    RecordConfigState& st = g_record;
    show(u->record_config_main_cont, true);
    show(u->record_config_menu_cont, false);
    veil_set(record_state_get() != IndicatorState::Off);
    pictures_pass_clicks(u->record_config_main_cont);
    // A checkbox and a row for each of the seven channels plus the back button: 15 places.
    lv_obj_t* group[2 * kRecordConfigChannels + 1];
    int n = 0;
    for (const ChannelWidgets& c : kChannels) {
        lv_obj_t* box = u->*c.check;
        lv_obj_t* row = u->*c.row;
        if (box) gui_style_focus_green(box);
        if (row) gui_style_focus_ring(row);
        group[n++] = box;
        group[n++] = row;
    }
    if (u->record_config_back_btn) gui_style_focus_ring(u->record_config_back_btn);
    group[n++] = u->record_config_back_btn;
    group_set(group, n);
    // After a menu was open this is the row that opened it; on a fresh screen there is none and
    // the PGM checkbox is taken. The focus comes after group_set, because LVGL looks for the group
    // an object belongs to when it is focused.
    if (!st.saved_focus) st.saved_focus = u->record_config_pgm_check_btn;
    if (st.saved_focus && lv_group_get_default()) lv_group_focus_obj(st.saved_focus);
    rows_redraw();
}

void menu_open(int ch) {
    S* u = ui();
    RecordConfigState& st = g_record;
    // Set before the menu is filled, since format_menu_init and rate_marks_redraw both read the
    // page to know whose entry they show. The row is remembered so that list_show can put the
    // focus back on it.
    st.page = ch;
    st.saved_focus = u->*kChannels[ch].row;
    page_record_config_menu_show();
    pictures_pass_clicks(u->record_config_menu_cont);
    // Six format rows, six rate rows and the back button.
    lv_obj_t* group[13];
    int n = 0;
    for (const MenuRow& r : kMenuFormatRows)
        group[n++] = u->*r.row;
    for (const MenuRow& r : kMenuRateRows)
        group[n++] = u->*r.row;
    group[n++] = u->record_config_menu_back_btn;
    for (int i = 0; i < n; ++i) {
        if (!group[i]) continue;
        gui_state_clear(group[i]);
        gui_style_normal(group[i]);
        gui_style_focus_ring(group[i]);
    }
    group_set(group, n);
    if (group[0] && lv_group_get_default()) lv_group_focus_obj(group[0]);
    format_menu_init();
    rate_marks_redraw();
}

}  // namespace

RecordConfigState& record_config_state() {
    return g_record;
}

// Points into the settings record itself, so a write through it changes the settings at once;
// there is no working copy to apply or discard.
EncodeChannelConfig* record_config_channels() {
    return settings_get()->encode;
}

// A channel out of range gets the same answer as one that is not allowed.
int page_record_config_allowed_get(int channel) {
    if (channel < 0 || channel >= kRecordConfigChannels) return 0;
    return g_record.allowed[channel];
}

void page_record_config_reset() {
    g_record = RecordConfigState{};
}

// Size and rate are stored beside the id, so the entry is complete for readers that do not look up
// the format. For 124 they are the custom values at this moment; a later change of those does not
// reach the entry until this runs again.
void page_record_config_format_set(int id) {
    EncodeChannelConfig& pgm = record_config_channels()[0];
    pgm.format_id = static_cast<uint32_t>(id);
    if (id == 124) {
        pgm.width = static_cast<uint16_t>(custom_format_width_get());
        pgm.height = static_cast<uint16_t>(custom_format_height_get());
        pgm.rate = static_cast<uint8_t>(custom_format_rate_get());
    } else {
        pgm.width = static_cast<uint16_t>(video_format_width(id));
        pgm.height = static_cast<uint16_t>(video_format_height(id));
        pgm.rate = static_cast<uint8_t>(video_format_rate(id));
    }
    // PGM is marked allowed and enabled first, so the check runs with it switched on and at its
    // new size.
    g_record.allowed[0] = 1;
    pgm.enabled = 1;
    page_record_config_check_bandwidth(0);
}

bool page_record_config_menu_is_shown() {
    return screen_active() && obj_is_visible(ui()->record_config_menu_cont);
}

// Goes back from a channel's menu to the channel list, rebuilding the group and putting the focus
// on the row whose menu was open.
void page_record_config_back_to_menu() {
    list_show();
}

// Works out what the input on the current page may record and offers one or two rows. The offer
// depends on the input's present signal and on what the other channels spend, so it is computed
// again each time the menu is filled or a row is chosen.
void page_recode_config_input_format_menu_init() {
    S* u = ui();
    RecordConfigState& st = g_record;
    const int ch = st.page;
    if (ch < 1 || ch >= kRecordConfigChannels) return;
    std::printf("--%s--cur config page =%d\r\n", __func__, ch);
    for (int r = 0; r < 6; ++r) {
        radio(u->*kMenuFormatRows[r].mark, false);
        // Format 127 marks a row that offers nothing; page_record_config_format_event tests for
        // it, so leftovers of another channel's menu cannot be chosen.
        st.candidates[r] = {127, 0, 0, 0};
    }
    int spent = 0;
    for (int i = 0; i < kRecordConfigChannels; ++i)
        if (i != ch) spent += record_config_units_spent(i);
    int free = kRecordBandwidthUnits - spent;
    // The others may already spend more than the budget; the rest then counts as 0 and the
    // single-row case below applies.
    if (free < 0) free = 0;
    const int input = ch - 1;
    const int cls = record_pixel_class(input_width_get(input), input_height_get(input),
                                       input_frame_rate_get(input));
    int shown = 1;
    // The smaller of the signal's class and the free units decides. Class 4 with 1 unit free gives
    // 1, so only the fit for 1 unit is offered; class 4 with 3 free gives 3, so the fit for 2
    // units stands on top and the one for 1 unit below it.
    if ((cls < free ? cls : free) < 2) {
        st.candidates[0] = record_config_fit(ch, 1);
    } else {
        st.candidates[0] = record_config_fit(ch, 2);
        st.candidates[1] = record_config_fit(ch, 1);
        shown = 2;
    }
    const RecordFit cur = entry(ch);
    for (int r = 0; r < 6; ++r) {
        show(u->*kMenuFormatRows[r].row, r < shown);
        show(u->*kMenuFormatRows[r].mark, r < shown);
        // Hidden rows keep their old text; their marks were already turned off in the loop above.
        if (r >= shown) continue;
        text(u->*kMenuFormatRows[r].label, fit_text(st.candidates[r]));
        radio(u->*kMenuFormatRows[r].mark, st.candidates[r] == cur);
    }
}

// The order matters: PGM is enabled first, the check then refreshes the allowances, and list_show
// draws the rows from them.
void page_record_config_screen_loaded() {
    record_config_channels()[0].enabled = 1;
    page_record_config_channels_reinit();
    list_show();
}

void page_record_config_screen_unloaded() {
    // The next time the screen is loaded the focus starts on the PGM checkbox again, and no
    // pointer to a widget is kept after the screen is left.
    g_record.saved_focus = nullptr;
}

void page_record_config_veil_follow() {
    if (!screen_active()) return;
    const bool on = record_state_get() != IndicatorState::Off;
    // The veil is changed only when it differs from the REC state, so repeated calls do nothing
    // while a recording goes on.
    if (veiled() != on) veil_set(on);
}

// Under the veil (a recording runs) the list and the menu change nothing: a touch cannot reach
// them, and the encoder's focus must not either.
void page_record_config_check_event(int channel) {
    if (veiled()) return;
    if (channel < 0 || channel >= kRecordConfigChannels) return;
    // The flag is flipped before the check, so the check works with the new selection, and the
    // redraw comes last to show its result.
    page_record_config_enable_toggle(channel);
    page_record_config_check_bandwidth(channel);
    rows_redraw();
}

void page_record_config_row_event(int channel) {
    if (veiled()) return;
    if (channel < 0 || channel >= kRecordConfigChannels) return;
    menu_open(channel);
}

void page_record_config_format_event(int row) {
    if (veiled()) return;
    if (row < 0 || row >= 6) return;
    RecordConfigState& st = g_record;
    if (st.page == 0) {
        page_record_config_pgm_format_choose(row);
        return;
    }
    // Rows past the candidates the menu shows offer nothing.
    if (st.candidates[row].format == 127 && row > 0) return;
    EncodeChannelConfig& c = record_config_channels()[st.page];
    const RecordFit f = st.candidates[row];
    c.format_id = static_cast<uint32_t>(f.format);
    c.width = static_cast<uint16_t>(f.width);
    c.height = static_cast<uint16_t>(f.height);
    c.rate = static_cast<uint8_t>(f.rate);
    // Fills the menu again so that the mark moves to the chosen row; the entry has to be complete
    // before this and before the bandwidth check.
    page_recode_config_input_format_menu_init();
    page_record_config_check_bandwidth(st.page);
}

void page_record_config_bitrate_event(int index) {
    if (veiled()) return;
    // An index out of range is not refused but taken as 3, the medium high row.
    if (index < 0 || index > 5) index = 3;
    // The PGM choice goes through stream_bitrate_set, while an input's goes straight into its
    // entry. The redraw below reads the entry in both cases, so the PGM mark moves only if that
    // call updates the entry of channel 0.
    if (g_record.page == 0)
        stream_bitrate_set(index);
    else
        record_config_channels()[g_record.page].bitrate_choice = static_cast<uint32_t>(index);
    rate_marks_redraw();
}

bool page_record_config_list_is_shown() {
    return screen_active() && obj_is_visible(ui()->record_config_main_cont);
}

// Picture and clickability change together: a disabled box ignores touches, and either of the
// other kinds makes it clickable again.
void page_record_config_check_picture_set(int channel, CheckPicture kind) {
    if (channel < 0 || channel >= kRecordConfigChannels) return;
    lv_obj_t* box = ui()->*kChannels[channel].check;
    if (!box) return;
    const lv_img_dsc_t* pic = &img_record_config_check_on;
    if (kind == CheckPicture::Unchecked) pic = &img_record_config_check_free;
    if (kind == CheckPicture::Disabled) pic = &img_record_config_check_off;
    lv_obj_set_style_bg_img_src(box, pic, LV_PART_MAIN);
    if (kind == CheckPicture::Disabled)
        lv_obj_clear_flag(box, LV_OBJ_FLAG_CLICKABLE);
    else
        lv_obj_add_flag(box, LV_OBJ_FLAG_CLICKABLE);
}

// PGM shows the name of its format id, while an input shows the size and rate of its entry.
void page_record_config_format_label_set(int channel) {
    if (channel < 0 || channel >= kRecordConfigChannels) return;
    const int id = static_cast<int>(record_config_channels()[0].format_id);
    text(ui()->*kChannels[channel].format,
         channel == 0 ? pgm_format_text(id) : fit_text(entry(channel)));
}

void page_record_config_bitrate_label_set(int channel) {
    if (channel < 0 || channel >= kRecordConfigChannels) return;
    const auto choice = static_cast<int>(record_config_channels()[channel].bitrate_choice);
    text(ui()->*kChannels[channel].bitrate, lang_bitrate_choice_text(choice));
}

void page_record_config_rows_redraw() {
    rows_redraw();
}

// Fills the menu for a page without showing it and without touching the group or the focus, which
// menu_open does.
void page_record_config_menu_fill(int page) {
    if (page < 0 || page >= kRecordConfigChannels) return;
    g_record.page = page;
    format_menu_init();
    rate_marks_redraw();
}

void page_record_config_menu_show() {
    show(ui()->record_config_main_cont, false);
    show(ui()->record_config_menu_cont, true);
}

// The output is switched last, when the PGM entry has its new size and rate and the bandwidth
// check has run.
void page_record_config_pgm_format_choose(int row) {
    if (row < 0 || row >= 6) return;
    const int id = kPgmFormatIds[row];
    record_config_channels()[0].format_id = static_cast<uint32_t>(id);
    page_record_config_format_set(id);
    pgm_menu_init();
    output_format_apply(id);
}

// Takes the same path as a touch on the row, with the veil check included. The page is set before
// that check, so it stays changed even when the choice is refused.
void page_record_config_format_choose(int page, int row) {
    if (page < 0 || page >= kRecordConfigChannels) return;
    g_record.page = page;
    page_record_config_format_event(row);
}

void page_record_config_enable_toggle(int channel) {
    if (channel < 0 || channel >= kRecordConfigChannels) return;
    EncodeChannelConfig& c = record_config_channels()[channel];
    // The condition groups as (channel is 0 or not enabled), so PGM always comes out as 1 and an
    // input flips between 0 and 1.
    c.enabled = channel == 0 || !c.enabled ? 1 : 0;
}

void page_record_config_channels_reinit() {
    // The entries are the settings record's own (record_config_channels), so taking them again
    // is the check of channel 0 with PGM allowed.
    g_record.allowed[0] = 1;
    page_record_config_check_bandwidth(0);
}
