#include "panelui/gui/pages/pages_pending.h"

#include <cstdio>
#include "panelui/gui/screens/screen_set.h"

#include "panelui/mixer/board_status_link.h"
#include "panelui/runtime/pending_calls.h"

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
PagePendingAnswers& page_pending_answers() {
    return g_answers;
}

int page_ip_setting_selected_octet() {
    return g_answers.ip_octet_selected;
}
void page_ip_setting_octet_step(int key, int step) {
    page_call("page_ip_setting_octet_step", key, step);
}
int page_ptz_setting_focused_field() {
    return g_answers.ptz_setting_field;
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

void page_ptz_auto_focus_toggle() {
    page_call("page_ptz_auto_focus_toggle");
}
void page_ptz_speed_step() {
    page_call("page_ptz_speed_step");
}
void page_ptz_zoom_tele_event() {
    page_call("page_ptz_zoom_tele_event");
}
void page_ptz_zoom_wide_event() {
    page_call("page_ptz_zoom_wide_event");
}
void page_ptz_zoom_tele_pressup_event() {
    page_call("page_ptz_zoom_tele_pressup_event");
}
void page_ptz_zoom_wide_pressup_event() {
    page_call("page_ptz_zoom_wide_pressup_event");
}
void page_ptz_up_event() {
    page_call("page_ptz_up_event");
}
void page_ptz_down_event() {
    page_call("page_ptz_down_event");
}
void page_ptz_left_event() {
    page_call("page_ptz_left_event");
}
void page_ptz_right_event() {
    page_call("page_ptz_right_event");
}
void page_ptz_up_pressup_event() {
    page_call("page_ptz_up_pressup_event");
}
void page_ptz_down_pressup_event() {
    page_call("page_ptz_down_pressup_event");
}
void page_ptz_left_pressup_event() {
    page_call("page_ptz_left_pressup_event");
}
void page_ptz_right_pressup_event() {
    page_call("page_ptz_right_pressup_event");
}
void page_ptz_focus_far_event() {
    page_call("page_ptz_focus_far_event");
}
void page_ptz_focus_near_event() {
    page_call("page_ptz_focus_near_event");
}
void page_ptz_focus_far_pressup_event() {
    page_call("page_ptz_focus_far_pressup_event");
}
void page_ptz_focus_near_pressup_event() {
    page_call("page_ptz_focus_near_pressup_event");
}
void page_ptz_setting_field_adjust(int key, int amount) {
    page_call("page_ptz_setting_field_adjust", key, amount);
}
void page_ptz_setting_open_channel(int channel) {
    page_call("page_ptz_setting_open_channel", channel);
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

void page_pip_adjust_size_up(int which, int amount) {
    page_call("page_pip_adjust_size_up", which, amount);
}
void page_pip_adjust_size_down(int which, int amount) {
    page_call("page_pip_adjust_size_down", which, amount);
}
void page_pip_adjust_move_up(int which, int amount) {
    page_call("page_pip_adjust_move_up", which, amount);
}
void page_pip_adjust_move_down(int which, int amount) {
    page_call("page_pip_adjust_move_down", which, amount);
}
void page_pip_adjust_move_left(int which, int amount) {
    page_call("page_pip_adjust_move_left", which, amount);
}
void page_pip_adjust_move_right(int which, int amount) {
    page_call("page_pip_adjust_move_right", which, amount);
}
void page_pip_adjust_refresh_if_shown() {
    page_call("page_pip_adjust_refresh_if_shown");
}
void page_pip_refresh_if_shown() {
    page_call("page_pip_refresh_if_shown");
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

void page_chroma_key_picker_move_x(int direction, int amount) {
    page_call("page_chroma_key_picker_move_x", direction, amount);
}
void page_chroma_key_picker_move_y(int direction, int amount) {
    page_call("page_chroma_key_picker_move_y", direction, amount);
}
void page_chroma_key_update_enable_ui() {
    page_call("page_chroma_key_update_enable_ui");
}
void page_view_type_refresh_if_shown(int view) {
    page_call("page_view_type_refresh_if_shown", view);
}
void page_view_save_view_key(int view) {
    page_call("page_view_save_view_key", view);
}
