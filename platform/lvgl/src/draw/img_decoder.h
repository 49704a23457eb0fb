#pragma once

#include "lvgl.h"

namespace lvgl_draw {

// The pixels of a source in 32-bit form, or NULL when it cannot be drawn. File sources stay
// decoded in the cache until invalidated.
const lv_img_dsc_t* img_open(const void* src);
void img_cache_reset();

}  // namespace lvgl_draw
