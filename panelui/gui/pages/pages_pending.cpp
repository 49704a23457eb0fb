#include "panelui/gui/pages/pages_pending.h"

#include <cstdio>
#include "panelui/gui/screens/screen_set.h"

#include "panelui/mixer/board_status_link.h"
#include "panelui/runtime/pending_calls.h"

namespace {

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
    page_custom_format_reset();
    page_calls_clear();
    page_pending_answers() = PagePendingAnswers{};
    std::lock_guard<std::mutex> lock(gui_mutex());
    lv_keyEvent = PendingEncoderEvent{};
}

namespace {

std::vector<std::string> g_page_calls;
PagePendingAnswers g_answers;

void page_call(const char* name, int a = -1, int b = -1) {
    if (g_page_calls.size() >= kPageCallsKept) g_page_calls.erase(g_page_calls.begin());
    char line[96];
    if (a < 0)
        std::snprintf(line, sizeof line, "%s", name);
    else if (b < 0)
        std::snprintf(line, sizeof line, "%s %d", name, a);
    else
        std::snprintf(line, sizeof line, "%s %d %d", name, a, b);
    g_page_calls.emplace_back(line);
}

}  // namespace

const std::vector<std::string>& page_calls() {
    return g_page_calls;
}
void page_calls_clear() {
    g_page_calls.clear();
}
void page_calls_note(const char* name, int a, int b) {
    page_call(name, a, b);
}
PagePendingAnswers& page_pending_answers() {
    return g_answers;
}

int page_ip_setting_selected_octet() {
    return g_answers.ip_octet_selected;
}
void page_ip_setting_octet_step(int key, int step) {
    page_call("page_ip_setting_octet_step", key, step);
}
bool page_afv_audio_input_is_active() {
    return g_answers.audio_mixer_active;
}
int page_audio_effect_encoder_minus(int step) {
    page_call("page_audio_effect_encoder_minus", step);
    return 0;
}
int page_audio_effect_encoder_plus(int step) {
    page_call("page_audio_effect_encoder_plus", step);
    return 0;
}

void page_custom_format_open(int origin) {
    page_call("page_custom_format_open", origin);
}
void page_step(const char* name, int index) {
    page_call(name, index);
}

void page_record_config_event(const char* step, int index) {
    char name[64];
    std::snprintf(name, sizeof name, "page_record_config_%s", step);
    page_call(name, index);
}
bool page_record_config_menu_is_shown() {
    return g_answers.record_config_menu_shown;
}
void page_record_config_back_to_menu() {
    page_call("page_record_config_back_to_menu");
}

bool page_setting_time_panel_is_shown() {
    return g_answers.time_panel_shown;
}
void page_timer_setting_field_up(int amount) {
    page_call("page_timer_setting_field_up", amount);
}
void page_timer_setting_field_down(int amount) {
    page_call("page_timer_setting_field_down", amount);
}
bool page_setting_detail_is_shown() {
    return g_answers.setting_detail_shown;
}
void page_setting_back_to_menu() {
    page_call("page_setting_back_to_menu");
}
void page_setting_fan_speed_adjust(int up) {
    page_call("page_setting_fan_speed_adjust", up);
}

void page_afv_audio_input_key_up(int amount) {
    page_call("page_afv_audio_input_key_up", amount);
}
void page_afv_audio_input_key_down(int amount) {
    page_call("page_afv_audio_input_key_down", amount);
}
void page_afv_audio_input_refresh_if_shown(int position) {
    page_call("page_afv_audio_input_refresh_if_shown", position);
}
void page_afv_audio_input_volume_refresh(int position) {
    page_call("page_afv_audio_input_volume_refresh", position);
}
bool page_audio_effect_item_panel_is_shown() {
    return g_answers.audio_effect_item_panel_shown;
}
void page_audio_effect_close_item_panel() {
    page_call("page_audio_effect_close_item_panel");
}

bool page_input_position_is_shown() {
    return g_answers.input_position_shown;
}
bool page_img_lib_fore_is_active() {
    return g_answers.img_lib_fore_active;
}
void page_logo_nudge_x(int direction, int amount) {
    page_call("page_logo_nudge_x", direction, amount);
}
void page_logo_nudge_y(int direction, int amount) {
    page_call("page_logo_nudge_y", direction, amount);
}
void page_custom_format_shortkey(int digit) {
    page_call("page_custom_format_shortkey", digit);
}
void page_custom_format_go_back() {
    page_call("page_custom_format_go_back");
}
