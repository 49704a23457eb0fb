// Spinner: an arc whose indicator of fixed length turns round the full ring without end. It
// takes no input and does not join the focus group.
#include "core/internal.h"

namespace {

struct SpinnerParams {
    uint32_t time;
    uint32_t arc_length;
};
SpinnerParams g_next_spinner{1000, 60};

void turn(void* var, int32_t v) {
    auto* obj = static_cast<lv_obj_t*>(var);
    auto* a = reinterpret_cast<lv_arc_t*>(obj);
    uint32_t len = a->chg_rate;  // holds the arc length for spinners
    lv_arc_set_angles(obj, (uint16_t)(v % 360), (uint16_t)(v % 360 + (int32_t)len));
}

void spinner_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* a = reinterpret_cast<lv_arc_t*>(obj);
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE);
    a->bg_angle_start = 0;
    a->bg_angle_end = 360;  // the whole ring
    a->chg_rate = (uint16_t)g_next_spinner.arc_length;
    lv_anim_t an;
    lv_anim_init(&an);
    lv_anim_set_var(&an, obj);
    lv_anim_set_exec_cb(&an, turn);
    lv_anim_set_values(&an, 0, 360);
    lv_anim_set_time(&an, g_next_spinner.time);
    lv_anim_set_repeat_count(&an, LV_ANIM_REPEAT_INFINITE);
    lv_anim_start(&an);
}

}  // namespace

const lv_obj_class_t lv_spinner_class = {
    &lv_arc_class,
    spinner_constructor,
    nullptr,
    nullptr,
    LV_DPI_DEF,
    LV_DPI_DEF,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(lv_arc_t),
};

lv_obj_t* lv_spinner_create(lv_obj_t* parent, uint32_t time, uint32_t arc_length) {
    g_next_spinner = {time == 0 ? 1000 : time, arc_length % 360};
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_spinner_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}
