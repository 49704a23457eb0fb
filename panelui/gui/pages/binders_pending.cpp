// Stand-ins for the page binders that are not written yet: they attach nothing and count their
// calls. A binder leaves this file when its page lands. bind_events_media is the real one.
#include <map>

#include "panelui/gui/pages/binders.h"

namespace {

std::map<std::string, PendingBinderCalls>& calls() {
    static std::map<std::string, PendingBinderCalls> c;
    return c;
}

uint32_t objects_below(const lv_obj_t* obj) {
    if (!obj) return 0;
    uint32_t n = 1;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        n += objects_below(lv_obj_get_child(obj, (int32_t)i));
    return n;
}

void count(const char* binder, const lv_obj_t* scr) {
    binder_call_note(binder, scr);
}

// Back from the media screen to the input screen, deleting the media screen on the way.
void media_back_event(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_CLICKED) return;
    ScreenSet* ui = &g_screen_set;
    load_screen_animated(ui, &ui->input_scr, ui->input_scr_del, &ui->media_scr_del,
                         setup_screen_input, LV_SCR_LOAD_ANIM_NONE, 0, 0, false, true);
}

}  // namespace

void binder_call_note(const char* binder, const lv_obj_t* scr) {
    PendingBinderCalls& c = calls()[binder];
    c.calls++;
    c.screen_objects_at_last_call = objects_below(scr);
}

PendingBinderCalls pending_binder_calls(const std::string& binder) {
    auto it = calls().find(binder);
    return it == calls().end() ? PendingBinderCalls{} : it->second;
}

void pending_binder_calls_clear() {
    calls().clear();
}

void bind_events_update(ScreenSet* ui) {
    count("bind_events_update", ui->update_scr);
}
void bind_events_setting(ScreenSet* ui) {
    count("bind_events_setting", ui->setting_scr);
}
void bind_events_audio(ScreenSet* ui) {
    count("bind_events_audio", ui->audio_scr);
}
void bind_events_audio_advanced(ScreenSet* ui) {
    count("bind_events_audio_advanced", ui->audio_advanced_scr);
}
void bind_events_pip_adjust(ScreenSet* ui) {
    count("bind_events_pip_adjust", ui->pip_adjust_scr);
}
void bind_events_ptz(ScreenSet* ui) {
    count("bind_events_ptz", ui->ptz_scr);
}
void bind_events_ptz_setting(ScreenSet* ui) {
    count("bind_events_ptz_setting", ui->ptz_setting_scr);
}

void bind_events_media(ScreenSet* ui) {
    lv_obj_add_event_cb(ui->media_back_btn, media_back_event, LV_EVENT_ALL, nullptr);
}
