// On-screen keyboard: a button matrix of keys that types into the text area it is bound to. Its
// OK key sends READY and its keyboard key CANCEL, first to the keyboard, then to the text area.
#pragma once

#include "lv_widgets2.h"

#ifdef __cplusplus
extern "C" {
#endif

// The symbol texts (Font Awesome code points in UTF-8) of the keyboard's special keys.
#define LV_SYMBOL_OK "\xEF\x80\x8C"
#define LV_SYMBOL_LEFT "\xEF\x81\x93"
#define LV_SYMBOL_RIGHT "\xEF\x81\x94"
#define LV_SYMBOL_KEYBOARD "\xEF\x84\x9C"
#define LV_SYMBOL_BACKSPACE "\xEF\x95\x9A"
#define LV_SYMBOL_NEW_LINE "\xEF\xA2\xA2"

typedef struct {
    lv_btnmatrix_t btnm;
    lv_obj_t* ta;  // the text area typed into, or none
} lv_keyboard_t;
extern const lv_obj_class_t lv_keyboard_class;

// A keyboard as wide as its parent and half as high, at the parent's bottom, with the lower-case
// key map and lv_keyboard_def_event_cb on VALUE_CHANGED.
lv_obj_t* lv_keyboard_create(lv_obj_t* parent);
void lv_keyboard_set_textarea(lv_obj_t* kb, lv_obj_t* ta);
lv_obj_t* lv_keyboard_get_textarea(const lv_obj_t* kb);
// A key was clicked: OK sends READY, the keyboard key CANCEL (keyboard first, then text area);
// with a text area bound, backspace deletes, the arrows move the cursor, the new-line key adds a
// line feed (READY to a one-line text area instead) and any other key adds its text.
void lv_keyboard_def_event_cb(lv_event_t* e);

#ifdef __cplusplus
}
#endif
