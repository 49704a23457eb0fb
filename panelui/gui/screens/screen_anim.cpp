// The four animation helpers of the screen module.
#include "panelui/gui/screens/screen_set.h"

namespace {

// The toolkit's setters take objects and coordinates; animations hand over void* and int32_t.
void exec_x(void* obj, int32_t v) {
    lv_obj_set_x(static_cast<lv_obj_t*>(obj), (lv_coord_t)v);
}
void exec_y(void* obj, int32_t v) {
    lv_obj_set_y(static_cast<lv_obj_t*>(obj), (lv_coord_t)v);
}
void exec_width(void* obj, int32_t v) {
    lv_obj_set_width(static_cast<lv_obj_t*>(obj), (lv_coord_t)v);
}
void exec_height(void* obj, int32_t v) {
    lv_obj_set_height(static_cast<lv_obj_t*>(obj), (lv_coord_t)v);
}
void exec_zoom(void* img, int32_t v) {
    lv_img_set_zoom(static_cast<lv_obj_t*>(img), (uint16_t)v);
}
// The toolkit counts angles in tenths of a degree.
void exec_angle(void* img, int32_t v) {
    lv_img_set_angle(static_cast<lv_obj_t*>(img), (int16_t)v);
}

// The helpers fill this by position, and most fields share a type, so a changed order would still
// compile but swap the times.
struct Timing {
    uint32_t duration, delay;
    lv_anim_path_cb_t path;
    uint16_t repeat_count;
    uint32_t repeat_delay, playback_time, playback_delay;
};

// An empty initialiser leaves all three null. The two-property helpers use that for their first
// animation, so the caller's callbacks run for one animation of the pair and not twice.
struct Callbacks {
    lv_anim_start_cb_t start;
    lv_anim_ready_cb_t ready;
    lv_anim_deleted_cb_t deleted;
};

void start(void* var, lv_anim_exec_xcb_t exec, int32_t from, int32_t to, const Timing& t,
           const Callbacks& cb) {
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, var);
    lv_anim_set_exec_cb(&a, exec);
    lv_anim_set_values(&a, from, to);
    lv_anim_set_time(&a, t.duration);
    lv_anim_set_delay(&a, t.delay);
    // A null path keeps the linear one set by lv_anim_init.
    if (t.path) lv_anim_set_path_cb(&a, t.path);
    lv_anim_set_repeat_count(&a, t.repeat_count);
    lv_anim_set_repeat_delay(&a, t.repeat_delay);
    lv_anim_set_playback_time(&a, t.playback_time);
    lv_anim_set_playback_delay(&a, t.playback_delay);
    lv_anim_set_start_cb(&a, cb.start);
    lv_anim_set_ready_cb(&a, cb.ready);
    lv_anim_set_deleted_cb(&a, cb.deleted);
    // The toolkit copies the descriptor, so the local may go out of scope. It also drops a running
    // animation with the same object and setter; x and y, or width and height, can run side by
    // side only because each has its own exec function.
    lv_anim_start(&a);
}

}  // namespace

void screen_anim_move(lv_obj_t* obj, uint32_t duration, uint32_t delay, lv_coord_t end_x,
                      lv_coord_t end_y, lv_anim_path_cb_t path, uint16_t repeat_count,
                      uint32_t repeat_delay, uint32_t playback_time, uint32_t playback_delay,
                      lv_anim_start_cb_t start_cb, lv_anim_ready_cb_t ready_cb,
                      lv_anim_deleted_cb_t deleted_cb) {
    const Timing t{duration,     delay,         path,          repeat_count,
                   repeat_delay, playback_time, playback_delay};
    // The start position is read now, not when the delay has passed. It comes from the last
    // layout, so a position set just before is seen only after lv_obj_update_layout.
    start(obj, exec_x, lv_obj_get_x(obj), end_x, t, {});
    // Both axes share the same timing, so callbacks on the second one stand for the whole move.
    start(obj, exec_y, lv_obj_get_y(obj), end_y, t, {start_cb, ready_cb, deleted_cb});
}

void screen_anim_scale(lv_obj_t* obj, uint32_t duration, uint32_t delay, lv_coord_t end_w,
                       lv_coord_t end_h, lv_anim_path_cb_t path, uint16_t repeat_count,
                       uint32_t repeat_delay, uint32_t playback_time, uint32_t playback_delay,
                       lv_anim_start_cb_t start_cb, lv_anim_ready_cb_t ready_cb,
                       lv_anim_deleted_cb_t deleted_cb) {
    const Timing t{duration,     delay,         path,          repeat_count,
                   repeat_delay, playback_time, playback_delay};
    start(obj, exec_width, lv_obj_get_width(obj), end_w, t, {});
    start(obj, exec_height, lv_obj_get_height(obj), end_h, t, {start_cb, ready_cb, deleted_cb});
}

void screen_anim_img_zoom(lv_obj_t* img, uint32_t duration, uint32_t delay, uint16_t end_zoom,
                          lv_anim_path_cb_t path, uint16_t repeat_count, uint32_t repeat_delay,
                          uint32_t playback_time, uint32_t playback_delay,
                          lv_anim_start_cb_t start_cb, lv_anim_ready_cb_t ready_cb,
                          lv_anim_deleted_cb_t deleted_cb) {
    const Timing t{duration,     delay,         path,          repeat_count,
                   repeat_delay, playback_time, playback_delay};
    // Starts from the current zoom, where 256 is natural size: an end_zoom of 512 doubles the
    // image.
    start(img, exec_zoom, lv_img_get_zoom(img), end_zoom, t, {start_cb, ready_cb, deleted_cb});
}

void screen_anim_img_rotate(lv_obj_t* img, uint32_t duration, uint32_t delay, lv_coord_t pivot_x,
                            lv_coord_t pivot_y, int16_t end_angle, lv_anim_path_cb_t path,
                            uint16_t repeat_count, uint32_t repeat_delay, uint32_t playback_time,
                            uint32_t playback_delay, lv_anim_start_cb_t start_cb,
                            lv_anim_ready_cb_t ready_cb, lv_anim_deleted_cb_t deleted_cb) {
    const Timing t{duration,     delay,         path,          repeat_count,
                   repeat_delay, playback_time, playback_delay};
    // The pivot is measured from the image's top left corner and is set first, so the turn runs
    // around it from the first step.
    lv_img_set_pivot(img, pivot_x, pivot_y);
    // The turn begins at 0 whatever the current angle is. end_angle is in whole degrees, so 90
    // becomes 900; exec_angle narrows to 16 bits, which limits it to about 3276 degrees either
    // way.
    start(img, exec_angle, 0, end_angle * 10, t, {start_cb, ready_cb, deleted_cb});
}
