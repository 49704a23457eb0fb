// The small widget changes every page makes, each doing nothing for a widget not built.
#pragma once

#include "lvgl.h"

namespace widget_state {

// Shown again, a panel opens at the top of its content, scrolled only as far as its focused row
// needs (the toolkit's rule for every object shown, and for a screen loaded).
inline void show(lv_obj_t* obj, bool on) {
    if (!obj) return;
    if (on)
        lv_obj_clear_flag(obj, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

inline void text(lv_obj_t* label, const char* t) {
    if (label) lv_label_set_text(label, t);
}

inline void checked(lv_obj_t* obj, bool on) {
    if (!obj) return;
    if (on)
        lv_obj_add_state(obj, LV_STATE_CHECKED);
    else
        lv_obj_clear_state(obj, LV_STATE_CHECKED);
}

inline void disabled(lv_obj_t* obj, bool on) {
    if (!obj) return;
    if (on)
        lv_obj_add_state(obj, LV_STATE_DISABLED);
    else
        lv_obj_clear_state(obj, LV_STATE_DISABLED);
}

}  // namespace widget_state
