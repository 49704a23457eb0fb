// The shapes of the widget callbacks: each filters the event code itself and calls one page
// operation (registered with LV_EVENT_ALL and no user data, so a widget's callback is a function
// of its own, made here from templates). Main thread, inside the toolkit's timer handler.
#pragma once

#include "lvgl.h"
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/screen_set.h"

namespace binder {

using EventOp = void (*)(lv_event_t*);
using VoidOp = void (*)();
using IndexOp = void (*)(int);
using TargetOp = void (*)(lv_obj_t*);

inline lv_event_code_t code(lv_event_t* e) {
    return lv_event_get_code(e);
}

// Plain: CLICKED -> op(e).
template <EventOp Op>
void plain(lv_event_t* e) {
    if (code(e) == LV_EVENT_CLICKED) Op(e);
}
// CLICKED -> op().
template <VoidOp Op>
void click(lv_event_t* e) {
    if (code(e) == LV_EVENT_CLICKED) Op();
}
// CLICKED -> op(target).
template <TargetOp Op>
void click_target(lv_event_t* e) {
    if (code(e) == LV_EVENT_CLICKED) Op(lv_event_get_target(e));
}
// Index: CLICKED -> op(N).
template <IndexOp Op, int N>
void index(lv_event_t* e) {
    if (code(e) == LV_EVENT_CLICKED) Op(N);
}
// Menu item: CLICKED or FOCUSED -> op(e).
template <EventOp Op>
void menu_item(lv_event_t* e) {
    if (code(e) == LV_EVENT_CLICKED || code(e) == LV_EVENT_FOCUSED) Op(e);
}
// Screen: SCREEN_LOADED -> loaded(), SCREEN_UNLOADED -> unloaded().
template <VoidOp Loaded, VoidOp Unloaded>
void screen(lv_event_t* e) {
    if (code(e) == LV_EVENT_SCREEN_LOADED) Loaded();
    if (code(e) == LV_EVENT_SCREEN_UNLOADED) Unloaded();
}
// Hold: PRESSED -> start(), RELEASED -> stop().
template <VoidOp Start, VoidOp Stop>
void hold(lv_event_t* e) {
    if (code(e) == LV_EVENT_PRESSED) Start();
    if (code(e) == LV_EVENT_RELEASED) Stop();
}
// Switch: CLICKED -> op(checked state of the target).
template <IndexOp Op>
void switch_state(lv_event_t* e) {
    if (code(e) == LV_EVENT_CLICKED)
        Op(lv_obj_has_state(lv_event_get_target(e), LV_STATE_CHECKED) ? 1 : 0);
}
inline void none(lv_event_t*) {}

// Navigation: CLICKED -> optional page step, then the target screen (built first when its flag
// says so), no animation, the leaving screen kept (or deleted with AutoDelete).
template <lv_obj_t* ScreenSet::*Target, bool ScreenSet::*TargetDel, bool ScreenSet::*LeavingDel,
          ScreenBuilder Builder, EventOp First = none, bool AutoDelete = false>
void nav(lv_event_t* e) {
    if (code(e) != LV_EVENT_CLICKED) return;
    First(e);
    ScreenSet* ui = &g_screen_set;
    load_screen_animated(ui, &(ui->*Target), ui->*TargetDel, &(ui->*LeavingDel), Builder,
                         LV_SCR_LOAD_ANIM_NONE, 0, 0, false, AutoDelete);
}

// Registers `cb` on `obj`. A widget that was not built is passed over and the binder's place is
// noted (binder_null_binds), so a callback bound to nothing shows in the wiring test.
inline void on(lv_obj_t* obj, lv_event_cb_t cb, const char* file = __builtin_FILE(),
               int line = __builtin_LINE()) {
    if (obj)
        lv_obj_add_event_cb(obj, cb, LV_EVENT_ALL, nullptr);
    else
        binder_null_bind_note(file, line);
}

}  // namespace binder
