// Input devices (pointer and encoder) and focus groups.
#pragma once

#include "lv_disp.h"
#include "lv_obj.h"
#include "lv_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

// Brings pointer and encoder input into the object tree and decides which object gets key input
// through focus groups. A driver record is initialised, given its type and read_cb, and then
// registered; the device's read timer hands read_cb an lv_indev_data_t to fill and handles the
// result. Pointer samples are matched to objects by position, while key and encoder input goes to
// the focused object of the group attached to the device.
typedef uint8_t lv_indev_type_t;
enum {
    LV_INDEV_TYPE_NONE,
    LV_INDEV_TYPE_POINTER,
    LV_INDEV_TYPE_KEYPAD,
    LV_INDEV_TYPE_BUTTON,
    LV_INDEV_TYPE_ENCODER,
};

typedef uint8_t lv_indev_state_t;
enum { LV_INDEV_STATE_RELEASED = 0, LV_INDEV_STATE_PRESSED };

// The codes lie below 32 or at 127, so printable ASCII (32 to 126) can travel in the same key
// value without a clash. ENTER is 10, the same value as a line feed.
enum {
    LV_KEY_UP = 17,
    LV_KEY_DOWN = 18,
    LV_KEY_RIGHT = 19,
    LV_KEY_LEFT = 20,
    LV_KEY_ESC = 27,
    LV_KEY_DEL = 127,
    LV_KEY_BACKSPACE = 8,
    LV_KEY_ENTER = 10,
    LV_KEY_NEXT = 9,
    LV_KEY_PREV = 11,
    LV_KEY_HOME = 2,
    LV_KEY_END = 3,
};
// Eight bits are enough for the codes above but not for general text: a code point over 255 needs
// the uint32_t of lv_indev_data_t.key.
typedef uint8_t lv_key_t;

// One record serves all device types, so the driver's type decides which fields count: point for a
// pointer, enc_diff for an encoder.
typedef struct {
    lv_point_t point;
    uint32_t key;
    uint32_t btn_id;
    int16_t enc_diff;
    lv_indev_state_t state;
    // Set by read_cb when it holds further buffered samples, so that the device is read again in
    // the same run.
    bool continue_reading;
} lv_indev_data_t;

struct _lv_indev_drv_t;
typedef struct _lv_indev_drv_t {
    lv_indev_type_t type;
    void (*read_cb)(struct _lv_indev_drv_t* indev_drv, lv_indev_data_t* data);
    void (*feedback_cb)(struct _lv_indev_drv_t* indev_drv, uint8_t event_code);
    void* user_data;
    lv_disp_t* disp;
    lv_timer_t* read_timer;
    uint8_t scroll_limit;
    uint8_t scroll_throw;
    uint8_t gesture_min_velocity;
    uint8_t gesture_limit;
    uint16_t long_press_time;
    uint16_t long_press_repeat_time;
} lv_indev_drv_t;

struct lv_indev_proc;
typedef struct _lv_indev_t {
    // Held by pointer, so the driver record has to outlive the device; a record local to the
    // registering function would dangle.
    lv_indev_drv_t* driver;
    struct lv_indev_proc* proc;  // the device's processing state, owned by the toolkit
    lv_obj_t* cursor;
    struct _lv_group_t* group;
} lv_indev_t;

void lv_indev_drv_init(lv_indev_drv_t* driver);
lv_indev_t* lv_indev_drv_register(lv_indev_drv_t* driver);
void lv_indev_delete(lv_indev_t* indev);
// Iterates over the devices: NULL asks for the first one, and NULL comes back after the last.
lv_indev_t* lv_indev_get_next(lv_indev_t* indev);
// Reads the device and handles what it reports (run by its read timer).
void lv_indev_read_timer_cb(lv_timer_t* timer);
lv_indev_t* lv_indev_get_act(void);
lv_indev_type_t lv_indev_get_type(const lv_indev_t* indev);
void lv_indev_reset(lv_indev_t* indev, lv_obj_t* obj);
void lv_indev_set_group(lv_indev_t* indev, struct _lv_group_t* group);
void lv_indev_get_point(const lv_indev_t* indev, lv_point_t* point);
lv_dir_t lv_indev_get_gesture_dir(const lv_indev_t* indev);
uint32_t lv_indev_get_key(const lv_indev_t* indev);
lv_dir_t lv_indev_get_scroll_dir(const lv_indev_t* indev);
lv_obj_t* lv_indev_get_scroll_obj(const lv_indev_t* indev);
void lv_indev_get_vect(const lv_indev_t* indev, lv_point_t* point);
// After this the device ignores its input until it reports a release.
void lv_indev_wait_release(lv_indev_t* indev);
lv_obj_t* lv_indev_get_obj_act(void);
lv_timer_t* lv_indev_get_read_timer(lv_indev_t* indev);
lv_obj_t* lv_indev_search_obj(lv_obj_t* obj, lv_point_t* point);

struct _lv_group_t;
typedef struct _lv_group_t lv_group_t;
typedef void (*lv_group_focus_cb_t)(struct _lv_group_t*);
typedef void (*lv_group_edge_cb_t)(struct _lv_group_t*, bool);

lv_group_t* lv_group_create(void);
void lv_group_del(lv_group_t* group);
void lv_group_set_default(lv_group_t* group);
lv_group_t* lv_group_get_default(void);
void lv_group_add_obj(lv_group_t* group, lv_obj_t* obj);
void lv_group_swap_obj(lv_obj_t* obj1, lv_obj_t* obj2);
void lv_group_remove_obj(lv_obj_t* obj);
void lv_group_remove_all_objs(lv_group_t* group);
void lv_group_focus_obj(lv_obj_t* obj);
void lv_group_focus_next(lv_group_t* group);
void lv_group_focus_prev(lv_group_t* group);
void lv_group_focus_freeze(lv_group_t* group, bool en);
// c is either an LV_KEY_ code or a character code point, hence the 32-bit type.
lv_res_t lv_group_send_data(lv_group_t* group, uint32_t c);
void lv_group_set_focus_cb(lv_group_t* group, lv_group_focus_cb_t focus_cb);
void lv_group_set_editing(lv_group_t* group, bool edit);
void lv_group_set_wrap(lv_group_t* group, bool en);
lv_obj_t* lv_group_get_focused(const lv_group_t* group);
bool lv_group_get_editing(const lv_group_t* group);
bool lv_group_get_wrap(lv_group_t* group);
uint32_t lv_group_get_obj_count(lv_group_t* group);

#ifdef __cplusplus
}
#endif
