#include "panelui/gui/pages/pages_pending.h"

#include "panelui/mixer/board_status_link.h"
#include "panelui/runtime/pending_calls.h"

namespace {
constexpr int kInputs = 6;
std::string g_labels[kInputs];
uint32_t g_record_seconds = 0;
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

namespace {
void note_event(const char* name, lv_event_t* e, lv_event_code_t wanted) {
    lv_event_code_t code = lv_event_get_code(e);
    if (code == wanted) pending_note((std::string(name) + " %d").c_str(), (int)code);
}
}  // namespace

void page_audio_effect_screen_event(lv_event_t* e) {
    note_event("page_audio_effect_screen_event", e, LV_EVENT_SCREEN_LOADED);
}
void page_audio_effect_eq_power_event(lv_event_t* e) {
    note_event("page_audio_effect_eq_power_event", e, LV_EVENT_CLICKED);
}
void page_audio_effect_band_h_event(lv_event_t* e) {
    note_event("page_audio_effect_band_h_event", e, LV_EVENT_CLICKED);
}
void page_audio_effect_band_m_event(lv_event_t* e) {
    note_event("page_audio_effect_band_m_event", e, LV_EVENT_CLICKED);
}
void page_audio_effect_band_l_event(lv_event_t* e) {
    note_event("page_audio_effect_band_l_event", e, LV_EVENT_CLICKED);
}
void page_audio_effect_enable_event(lv_event_t* e) {
    note_event("page_audio_effect_enable_event", e, LV_EVENT_CLICKED);
}
void page_audio_effect_back_event(lv_event_t* e) {
    note_event("page_audio_effect_back_event", e, LV_EVENT_CLICKED);
}
void page_audio_effect_arrow_right_event(lv_event_t* e) {
    note_event("page_audio_effect_arrow_right_event", e, LV_EVENT_CLICKED);
}
void page_audio_effect_arrow_left_event(lv_event_t* e) {
    note_event("page_audio_effect_arrow_left_event", e, LV_EVENT_CLICKED);
}

void pages_pending_reset() {
    page_pvw_input_format_labels_clear();
    g_record_seconds = 0;
}
