// On-screen keyboard: a button matrix whose clicks type into the bound text area.
#include <cstring>

#include "core/internal.h"
#include "lv_keyboard.h"

namespace {

// Turns clicks on a button matrix into edits of a bound text area. lv_keyboard_create installs the
// key map and registers lv_keyboard_def_event_cb for value changes; the callback reads the text of
// the selected key, which serves as both its label and its command. Symbol keys move the cursor,
// delete or end the input, and other keys type their own label.
lv_keyboard_t* as_kb(const lv_obj_t* obj) {
    return reinterpret_cast<lv_keyboard_t*>(const_cast<lv_obj_t*>(obj));
}

// One key map: digits, lower-case letters and the special keys.
// clang-format off
const char* kLowerMap[] = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", LV_SYMBOL_BACKSPACE, "\n",
    "q", "w", "e", "r", "t", "y", "u", "i", "o", "p", LV_SYMBOL_NEW_LINE, "\n",
    "a", "s", "d", "f", "g", "h", "j", "k", "l", ".", ":", "\n",
    "z", "x", "c", "v", "b", "n", "m", "-", "_", "/", "\n",
    LV_SYMBOL_KEYBOARD, LV_SYMBOL_LEFT, " ", LV_SYMBOL_RIGHT, LV_SYMBOL_OK, ""};
// clang-format on

bool is(const char* text, const char* symbol) {
    return std::strcmp(text, symbol) == 0;
}

// READY or CANCEL: the keyboard first, then its text area unless the first handler deleted it.
void send_to_both(lv_obj_t* kb, lv_event_code_t code) {
    // The text area is read only after the first event, so a handler that rebinds or unbinds it
    // decides who gets the second.
    if (lv_event_send(kb, code, nullptr) != LV_RES_OK) return;
    if (lv_obj_t* ta = as_kb(kb)->ta) lv_event_send(ta, code, nullptr);
}

}  // namespace

const lv_obj_class_t lv_keyboard_class = {
    &lv_btnmatrix_class,
    nullptr,
    nullptr,
    nullptr,
    LV_DPI_DEF * 4,
    LV_DPI_DEF * 2,
    LV_OBJ_CLASS_EDITABLE_TRUE,
    LV_OBJ_CLASS_GROUP_DEF_TRUE,
    sizeof(lv_keyboard_t),
};

lv_obj_t* lv_keyboard_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_keyboard_class, parent);
    lv_obj_class_init_obj(obj);
    // Without a parent the default size from the class stays in force.
    if (parent)
        lv_obj_set_size(obj, lv_obj_get_content_width(parent),
                        static_cast<lv_coord_t>(lv_obj_get_content_height(parent) / 2));
    lv_obj_align(obj, LV_ALIGN_BOTTOM_MID, 0, 0);
    // In a button matrix map "\n" starts a new row and "" ends the list; neither is a button.
    lv_btnmatrix_set_map(obj, kLowerMap);
    lv_obj_add_event_cb(obj, lv_keyboard_def_event_cb, LV_EVENT_VALUE_CHANGED, nullptr);
    return obj;
}

// Null unbinds. An object of another class is ignored and the earlier binding stays.
void lv_keyboard_set_textarea(lv_obj_t* kb, lv_obj_t* ta) {
    if (ta && !lv_obj_check_type(ta, &lv_textarea_class)) return;
    as_kb(kb)->ta = ta;
}

lv_obj_t* lv_keyboard_get_textarea(const lv_obj_t* kb) {
    return as_kb(kb)->ta;
}

void lv_keyboard_def_event_cb(lv_event_t* e) {
    lv_obj_t* kb = lv_event_get_target(e);
    const uint16_t id = lv_btnmatrix_get_selected_btn(kb);
    if (id == LV_BTNMATRIX_BTN_NONE) return;
    const char* text = lv_btnmatrix_get_btn_text(kb, id);
    if (!text) return;
    // The closing keys are handled before the text area check, so they work on an unbound keyboard
    // too.
    if (is(text, LV_SYMBOL_KEYBOARD)) return send_to_both(kb, LV_EVENT_CANCEL);
    if (is(text, LV_SYMBOL_OK)) return send_to_both(kb, LV_EVENT_READY);
    lv_obj_t* ta = as_kb(kb)->ta;
    if (!ta) return;
    if (is(text, LV_SYMBOL_BACKSPACE)) {
        lv_textarea_del_char(ta);
    } else if (is(text, LV_SYMBOL_LEFT)) {
        lv_textarea_cursor_left(ta);
    } else if (is(text, LV_SYMBOL_RIGHT)) {
        lv_textarea_cursor_right(ta);
    } else if (is(text, LV_SYMBOL_NEW_LINE)) {
        // In a one-line text area Enter means finished: READY goes to the text area alone, not to
        // the keyboard as with the OK key.
        if (lv_textarea_get_one_line(ta))
            lv_event_send(ta, LV_EVENT_READY, nullptr);
        else
            lv_textarea_add_char(ta, '\n');
    } else {
        lv_textarea_add_text(ta, text);
    }
}
