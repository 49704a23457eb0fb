// Geometry of the bar shared with the slider.
#pragma once

#include "lvgl.h"

namespace lvgl_widgets {

// The value being drawn (it trails the set value while an animation runs).
int32_t bar_shown_value(const lv_obj_t* obj);
void bar_indicator_area(const lv_obj_t* obj, lv_area_t* out);

}  // namespace lvgl_widgets
