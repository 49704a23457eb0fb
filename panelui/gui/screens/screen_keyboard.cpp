// The keyboard pair of the screen module: an on-screen keyboard that follows its text areas.
#include "panelui/gui/screens/screen_set.h"

// Shows, aims and hides an on-screen keyboard: a text area's focus or click brings it up, and
// losing focus, cancelling or the keyboard's own ready event hides it.
void keyboard_hide_event_cb(lv_event_t* e) {
    const lv_event_code_t code = lv_event_get_code(e);
    if (code == LV_EVENT_READY || code == LV_EVENT_CANCEL)
        lv_obj_add_flag(lv_event_get_target(e), LV_OBJ_FLAG_HIDDEN);
}

void textarea_keyboard_event_cb(lv_event_t* e) {
    lv_obj_t* ta = lv_event_get_target(e);
    lv_obj_t* kb = static_cast<lv_obj_t*>(lv_event_get_user_data(e));
    // The keyboard arrives as the callback's user data; registered without one, the callback does
    // nothing.
    if (!kb) return;
    switch (lv_event_get_code(e)) {
        case LV_EVENT_FOCUSED:
        case LV_EVENT_CLICKED:
            lv_keyboard_set_textarea(kb, ta);
            lv_obj_move_foreground(kb);
            lv_obj_clear_flag(kb, LV_OBJ_FLAG_HIDDEN);
            break;
        case LV_EVENT_DEFOCUSED:
        case LV_EVENT_CANCEL:
            lv_keyboard_set_textarea(kb, ta);
            lv_obj_move_background(kb);
            lv_obj_add_flag(kb, LV_OBJ_FLAG_HIDDEN);
            break;
        default:
            break;
    }
}
