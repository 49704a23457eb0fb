// The small widget changes every page makes, each doing nothing for a widget not built.
#pragma once

#include "lvgl.h"

namespace widget_state {

inline void show(lv_obj_t* obj, bool on) {
    if (!obj) return;
    if (on)
        lv_obj_clear_flag(obj, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

// A panel shown as its layout places it: at the top of its content, scrolled only as far as the
// row that has the focus needs to show. A panel keeps its scroll while hidden; shown again
// without this, it would open where it was last left.
inline void show_from_top(lv_obj_t* panel) {
    if (!panel) return;
    show(panel, true);
    lv_obj_scroll_to(panel, 0, 0, LV_ANIM_OFF);
    lv_group_t* group = lv_group_get_default();
    lv_obj_t* focused = group ? lv_group_get_focused(group) : nullptr;
    if (focused && lv_obj_get_parent(focused) == panel) lv_obj_scroll_to_view(focused, LV_ANIM_OFF);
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
