// Events: codes, the event record handed to callbacks, and registration.
#pragma once

#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Declared by name only, since pointers are all this header needs; it can thus be included without
// the object header.
struct _lv_obj_t;
struct _lv_obj_class_t;

// A one-byte type with an unnamed enum for the values, so a code takes one byte in the records
// below and can carry the 0x80 flag.
typedef uint8_t lv_event_code_t;
enum {
    LV_EVENT_ALL = 0,
    LV_EVENT_PRESSED,
    LV_EVENT_PRESSING,
    LV_EVENT_PRESS_LOST,
    LV_EVENT_SHORT_CLICKED,
    LV_EVENT_LONG_PRESSED,
    LV_EVENT_LONG_PRESSED_REPEAT,
    LV_EVENT_CLICKED,
    LV_EVENT_RELEASED,
    LV_EVENT_SCROLL_BEGIN,
    LV_EVENT_SCROLL_END,
    LV_EVENT_SCROLL,
    LV_EVENT_GESTURE,
    LV_EVENT_KEY,
    LV_EVENT_FOCUSED,
    LV_EVENT_DEFOCUSED,
    LV_EVENT_LEAVE,
    LV_EVENT_HIT_TEST,
    LV_EVENT_COVER_CHECK,
    LV_EVENT_REFR_EXT_DRAW_SIZE,
    LV_EVENT_DRAW_MAIN_BEGIN,
    LV_EVENT_DRAW_MAIN,
    LV_EVENT_DRAW_MAIN_END,
    LV_EVENT_DRAW_POST_BEGIN,
    LV_EVENT_DRAW_POST,
    LV_EVENT_DRAW_POST_END,
    LV_EVENT_DRAW_PART_BEGIN,
    LV_EVENT_DRAW_PART_END,
    LV_EVENT_VALUE_CHANGED,
    LV_EVENT_INSERT,
    LV_EVENT_REFRESH,
    LV_EVENT_READY,
    LV_EVENT_CANCEL,
    LV_EVENT_DELETE,
    LV_EVENT_CHILD_CHANGED,
    LV_EVENT_CHILD_CREATED,
    LV_EVENT_CHILD_DELETED,
    LV_EVENT_SCREEN_UNLOAD_START,
    LV_EVENT_SCREEN_LOAD_START,
    LV_EVENT_SCREEN_LOADED,
    LV_EVENT_SCREEN_UNLOADED,
    LV_EVENT_SIZE_CHANGED,
    LV_EVENT_STYLE_CHANGED,
    LV_EVENT_LAYOUT_CHANGED,
    LV_EVENT_GET_SELF_SIZE,
    // One past the last code, 45 at present. New codes go before it and must stay below 0x80 so
    // that they do not collide with the flag.
    _LV_EVENT_LAST,
    // A flag to be combined with a code in a callback's filter, not a code of its own: with
    // LV_EVENT_CLICKED, which is 7, the filter becomes 0x87. In LVGL it asks for the callback to
    // run ahead of the class handler.
    LV_EVENT_PREPROCESS = 0x80,
};

typedef struct _lv_event_t {
    struct _lv_obj_t* target;
    // Changes as the event bubbles up to the parents, while target stays the object it was first
    // sent to.
    struct _lv_obj_t* current_target;
    lv_event_code_t code;
    void* user_data;
    // What it points to depends on the code, so check the code before casting it.
    void* param;
    // Links to the event being handled when this one was sent, so that deleting an object can mark
    // the outer records too.
    struct _lv_event_t* prev;
    uint8_t deleted : 1;
    uint8_t stop_processing : 1;
    uint8_t stop_bubbling : 1;
} lv_event_t;

typedef void (*lv_event_cb_t)(lv_event_t* e);

typedef struct _lv_event_dsc_t {
    lv_event_cb_t cb;
    void* user_data;
    lv_event_code_t filter;
} lv_event_dsc_t;

// Sends the event to the object: its class handler first, then its callbacks in the order they
// were added, then on to the parent when the object has EVENT_BUBBLE. LV_RES_INV tells that the
// object was deleted meanwhile.
lv_res_t lv_event_send(struct _lv_obj_t* obj, lv_event_code_t event_code, void* param);
// Runs the handler of the class below `class_p` (the base class's behaviour).
lv_res_t lv_obj_event_base(const struct _lv_obj_class_t* class_p, lv_event_t* e);

// The returned descriptor identifies this one registration. Keep it for lv_obj_remove_event_dsc
// when the same function is added more than once, as the function alone cannot tell the entries
// apart.
struct _lv_event_dsc_t* lv_obj_add_event_cb(struct _lv_obj_t* obj, lv_event_cb_t event_cb,
                                            lv_event_code_t filter, void* user_data);
bool lv_obj_remove_event_cb(struct _lv_obj_t* obj, lv_event_cb_t event_cb);
bool lv_obj_remove_event_cb_with_user_data(struct _lv_obj_t* obj, lv_event_cb_t event_cb,
                                           const void* user_data);
bool lv_obj_remove_event_dsc(struct _lv_obj_t* obj, struct _lv_event_dsc_t* event_dsc);
void* lv_obj_get_event_user_data(struct _lv_obj_t* obj, lv_event_cb_t event_cb);

struct _lv_obj_t* lv_event_get_target(lv_event_t* e);
struct _lv_obj_t* lv_event_get_current_target(lv_event_t* e);
lv_event_code_t lv_event_get_code(lv_event_t* e);
void* lv_event_get_param(lv_event_t* e);
void* lv_event_get_user_data(lv_event_t* e);
void lv_event_stop_bubbling(lv_event_t* e);
void lv_event_stop_processing(lv_event_t* e);
struct _lv_indev_t* lv_event_get_indev(lv_event_t* e);
struct _lv_draw_ctx_t* lv_event_get_draw_ctx(lv_event_t* e);
uint32_t lv_event_get_key(lv_event_t* e);
// Meant for LV_EVENT_REFR_EXT_DRAW_SIZE; LVGL keeps the largest size reported, so a handler cannot
// shrink what another one asked for.
void lv_event_set_ext_draw_size(lv_event_t* e, lv_coord_t size);
lv_point_t* lv_event_get_self_size_info(lv_event_t* e);

// The point is the question and res the answer, which the handler of LV_EVENT_HIT_TEST writes back
// through the event's parameter.
typedef struct {
    const lv_point_t* point;
    bool res;
} lv_hit_test_info_t;
lv_hit_test_info_t* lv_event_get_hit_test_info(lv_event_t* e);

#ifdef __cplusplus
}
#endif
