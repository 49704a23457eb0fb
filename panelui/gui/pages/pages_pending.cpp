#include "panelui/gui/pages/pages_pending.h"

#include "panelui/gui/screens/screen_set.h"

#include "panelui/mixer/board_status_link.h"
#include "panelui/runtime/pending_calls.h"

namespace {
constexpr int kInputs = 6;
std::string g_labels[kInputs];
uint32_t g_record_seconds = 0;

constexpr size_t kSeenKept = 256;
std::vector<PageEventSeen> g_custom_format_seen;
bool g_custom_format_initialised = false;

void note_seen(const char* callback, lv_event_code_t code) {
    if (g_custom_format_seen.size() >= kSeenKept)
        g_custom_format_seen.erase(g_custom_format_seen.begin());
    g_custom_format_seen.push_back({callback, code});
}

// Notes a click; every other code is ignored as the page does.
void note_click(const char* callback, lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_CLICKED) note_seen(callback, LV_EVENT_CLICKED);
}
}  // namespace

void page_pvw_input_format_refresh(int input) {
    if (input < 0 || input >= kInputs) return;
    g_labels[input] = input_format_text(input);
}

std::string page_pvw_input_format_label(int input) {
    if (input < 0 || input >= kInputs) return "";
    return g_labels[input];
}

void page_pvw_input_format_labels_clear() {
    for (auto& label : g_labels)
        label.clear();
}

void page_effect_refresh_if_shown() {}

void lang_dump_glyphs() {
    pending_note("lang_dump_glyphs");
}

void page_output_record_cmd(int on) {
    pending_note("page_output_record_cmd %d", on);
}

uint32_t page_output_record_seconds() {
    return g_record_seconds;
}

void page_output_record_seconds_set(uint32_t seconds) {
    g_record_seconds = seconds;
}

void page_custom_format_screen_event(lv_event_t* e) {
    lv_event_code_t code = lv_event_get_code(e);
    if (code != LV_EVENT_SCREEN_LOADED && code != LV_EVENT_SCREEN_UNLOADED) return;
    note_seen("page_custom_format_screen_event", code);
    if (code == LV_EVENT_SCREEN_LOADED && !g_custom_format_initialised) {
        g_custom_format_initialised = true;
        page_custom_format_event_init();
    }
}

void page_custom_format_back_event(lv_event_t* e) {
    note_click("page_custom_format_back_event", e);
}

void page_custom_format_arrow_right_event(lv_event_t* e) {
    note_click("page_custom_format_arrow_right_event", e);
}

void page_custom_format_arrow_left_event(lv_event_t* e) {
    note_click("page_custom_format_arrow_left_event", e);
}

void page_custom_format_event_init() {
    pending_note("page_custom_format_event_init");
    lv_obj_t* ta = g_screen_set.custom_format_value_ta;
    if (!ta) return;
    lv_obj_clear_flag(ta, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_clear_flag(ta, LV_OBJ_FLAG_CLICK_FOCUSABLE);
}

const std::vector<PageEventSeen>& page_custom_format_events_seen() {
    return g_custom_format_seen;
}

void page_custom_format_reset() {
    g_custom_format_seen.clear();
    g_custom_format_initialised = false;
}

void pages_pending_reset() {
    page_pvw_input_format_labels_clear();
    page_custom_format_reset();
    g_record_seconds = 0;
}
