// The page code's binders: one per screen, called by the screen's builder as its last step. Each
// attaches the page's event callbacks to the screen's widgets with lv_obj_add_event_cb (filter
// LV_EVENT_ALL, no user data; every callback tests the event code itself), so a rebuilt screen
// gets its callbacks again. GUI thread only; no failure is reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panelui/gui/screens/screen_set.h"

void bind_events_home(ScreenSet* ui);
void bind_events_tips(ScreenSet* ui);
void bind_events_update(ScreenSet* ui);
void bind_events_output(ScreenSet* ui);
void bind_events_record_config(ScreenSet* ui);
void bind_events_setting(ScreenSet* ui);
void bind_events_input(ScreenSet* ui);
void bind_events_ndi_decoder(ScreenSet* ui);
void bind_events_img_lib(ScreenSet* ui);
void bind_events_audio(ScreenSet* ui);
void bind_events_audio_advanced(ScreenSet* ui);
void bind_events_effect(ScreenSet* ui);
void bind_events_views(ScreenSet* ui);
void bind_events_pip(ScreenSet* ui);
void bind_events_pip_adjust(ScreenSet* ui);
void bind_events_chroma_key(ScreenSet* ui);
void bind_events_ptz(ScreenSet* ui);
void bind_events_ptz_setting(ScreenSet* ui);
void bind_events_media(ScreenSet* ui);
// The custom format screen's binder belongs to its layout (screen_custom_format.cpp): four
// callbacks of the custom format page, in this order: the screen, the back button, the right and
// the left arrow button.
void bind_events_custom_format(ScreenSet* ui);

// Every binder call is counted with the number of objects its screen held at the time, so tests
// can tell that a builder called its binder once and last (binder_calls.cpp).
struct BinderCalls {
    int calls = 0;
    uint32_t screen_objects_at_last_call = 0;  // the screen object and all its descendants
};
BinderCalls binder_calls(const std::string& binder);
void binder_call_note(const char* binder, const lv_obj_t* scr);
void binder_calls_clear();
// Places ("file:line") where a binder bound a callback to a widget that was not built.
void binder_null_bind_note(const char* file, int line);
std::vector<std::string> binder_null_binds();
