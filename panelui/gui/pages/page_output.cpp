// The output page's state, its widget helpers, the drawing of the record session's changes and
// the record touch.
#include "panelui/gui/pages/page_output.h"

#include <cstdio>

#include "common/time_util.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_refusal_story.h"
#include "panelui/engine/output_session.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_output_state.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/gui/screens/artwork/images.h"

namespace {

// The `*_seen` fields hold the session counters and phase that were last handled, so a pass of the
// task can tell what is new by comparing them with the session's view.
OutputPageState g_state;

uint32_t now() {
    return static_cast<uint32_t>(now_ms());
}

void record_icon(const lv_img_dsc_t* src) {
    output_ui::image(output_ui::ui()->output_record_state_img, src);
}

void record_text(int id) {
    output_ui::text(output_ui::ui()->output_record_state_label, lang_text(id));
}

// A change of the record phase as the record sub-page draws it.
void record_show(const RecordShow& show) {
    // Icon and label are tested separately, so a change may touch only one of them; a value
    // matching none of these cases leaves its widget as it was.
    if (show.icon == RecordIcon::Stop) record_icon(&img_output_record_stop);
    if (show.icon == RecordIcon::Red) record_icon(&img_output_record_red);
    if (show.label == RecordLabel::Stop) record_text(38);
    if (show.label == RecordLabel::Saving) record_text(39);
}

// A pass in which the session kept recording: the running time each second and the disk's
// remaining time every kDiskInfoRefreshMs, while the record sub-page is shown.
void recording_show(bool sub) {
    OutputPageState& st = g_state;
    if (sub && elapsed_ms(st.label_ms, kRecordLabelMs)) {
        st.label_ms = now();
        char t[32];
        const uint32_t d = output_session_view().record_seconds;
        // 3725 seconds gives 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, shown as "01:02:05".
        // Hours are not wrapped, so from 100 hours on the text grows by a digit.
        std::snprintf(t, sizeof t, "%02u:%02u:%02u", d / 3600, d / 60 % 60, d % 60);
        output_ui::text(output_ui::ui()->output_record_state_label, t);
    }
    if (sub && elapsed_ms(st.disk_info_ms, kDiskInfoRefreshMs)) {
        st.disk_info_ms = now();
        page_output_disk_status_show();
    }
}

}  // namespace

OutputPageState& output_state() {
    return g_state;
}

// The session is reset before its view is read, and the counters are then copied from that view.
// Left at their defaults, they could differ from it and make the next task pass draw an old change
// as new.
void page_output_reset() {
    stream_session_reset();
    g_state = OutputPageState{};
    const OutputSessionView& v = output_session_view();
    g_state.ticks_seen = v.ticks;
    g_state.shows_seen = v.shows;
    g_state.phase_seen = v.phase;
}

void page_output_task() {
    OutputPageState& st = g_state;
    const OutputSessionView& v = output_session_view();
    const bool sub = page_output_record_subpage_shown();
    page_output_stream_draw();
    page_output_veil_follow();
    if (v.shows != st.shows_seen) {
        // Marked as seen even when the test below skips the drawing: a change meant only for the
        // sub-page is dropped while that is hidden, not kept for later.
        st.shows_seen = v.shows;
        if (sub || !v.show.sub_page_only) record_show(v.show);
    }
    // Everything below runs at most once per session tick, however often the task is called.
    if (v.ticks == st.ticks_seen) return;
    st.ticks_seen = v.ticks;
    if (v.disk_change_tick == v.ticks && sub) page_output_disk_status_show();
    // Worked out before `phase_seen` is overwritten, as it needs both phases. The pass that enters
    // Recording does not count, so the running time starts with a later one.
    const bool kept_recording =
        st.phase_seen == RecordPhase::Recording && v.phase == RecordPhase::Recording;
    st.phase_seen = v.phase;
    if (kept_recording) recording_show(sub);
}

void page_output_record_toggle() {
    if (!disk_valid(0)) {
        output_refusal_story("record start", "record failed: no USB disk");
        page_tips_show_items(1, lang_text(144), 0, 0);
        return;
    }
    const IndicatorState state = record_state_get();
    if (state == IndicatorState::Off) {
        // The request stands first in the condition so that it is sent whether or not the sub-page
        // shows; only the tip depends on that, and on a nonzero id.
        if (output_session_record(true).id != 0 && !page_output_record_subpage_shown())
            page_tips_show_items(2, lang_text(151), 0, 0);
    } else if (state == IndicatorState::On) {
        if (output_session_record(false).id != 0 && !page_output_record_subpage_shown())
            page_tips_show_items(3, lang_text(39), 0, 0);
    }
}

int page_output_record_status_get() {
    return static_cast<int>(output_session_view().phase);
}

void page_output_record_queries_send() {
    engine_record_status_query();
    engine_record_success_query();
}

bool page_output_record_subpage_shown() {
    return output_ui::screen_active() && output_ui::shown(output_ui::ui()->output_record_cont);
}

// ---- Widget helpers ----
namespace output_ui {

bool screen_active() {
    lv_disp_t* d = lv_disp_get_default();
    return d && ui()->output_scr && lv_disp_get_scr_act(d) == ui()->output_scr;
}

bool shown(lv_obj_t* obj) {
    return obj_is_visible(obj);
}

void image(lv_obj_t* img, const lv_img_dsc_t* src) {
    if (img) lv_img_set_src(img, src);
}

void radio(lv_obj_t* img, bool on) {
    image(img, on ? &img_radio_on : &img_radio_off);
}

void row_colour(lv_obj_t* obj, uint32_t argb) {
    // Drops the top byte: 0xFF292929 becomes 0x292929.
    if (obj) lv_obj_set_style_bg_color(obj, lv_color_hex(argb & 0xFFFFFF), LV_PART_MAIN);
}

// Replaces the whole content of the default group. Null entries are skipped, and focus moves only
// when the first entry exists; a count of 0 leaves the group empty.
void group_set(lv_obj_t* const* objs, int count) {
    lv_group_t* g = lv_group_get_default();
    if (!g) return;
    lv_group_remove_all_objs(g);
    for (int i = 0; i < count; ++i)
        if (objs[i]) lv_group_add_obj(g, objs[i]);
    if (count > 0 && objs[0]) lv_group_focus_obj(objs[0]);
}

void style_normal(lv_obj_t* obj) {
    gui_style_normal(obj);
    gui_style_focus_ring(obj);
}

void style_selected(lv_obj_t* obj) {
    gui_style_selected(obj);
}

void state_clear(lv_obj_t* obj) {
    gui_state_clear(obj);
}

}  // namespace output_ui
