// The one display of the toolkit: 1920 x 1080, a full-screen draw buffer of 32-bit pixels, and a
// flush that stores every rendered pixel straight into the overlay memory the logic lays over
// the video (pixel (x, y) at word y * 1920 + x, colour word unchanged).
//
// Thread: main thread (set-up at GUI start, flushes inside lv_timer_handler).
#pragma once

#include <cstdint>

#include "lvgl.h"

constexpr lv_coord_t kOsdWidth = 1920;
constexpr lv_coord_t kOsdHeight = 1080;
constexpr uint32_t kOsdPixels = static_cast<uint32_t>(kOsdWidth) * kOsdHeight;

// Allocates the draw buffer and registers the display. A buffer that cannot be allocated is
// reported and no display is registered: the program then runs without a GUI (false).
bool osd_display_init();
// The display's flush callback: copies the area into the draw target, passing over (but still
// consuming) pixels beyond x 1919 or y 1079, then reports the flush done.
void osd_flush(lv_disp_drv_t* driver, const lv_area_t* area, lv_color_t* pixels);
// Where osd_flush stores: the overlay memory (overlay_base()) unless a test gave another target of
// kOsdPixels words; nullptr drops the pixels.
void osd_draw_target_set(volatile uint32_t* target);
volatile uint32_t* osd_draw_target();

// Operations that nothing calls yet: the display-update-enable byte (1 after enable, 0 after
// disable, 1 at start), which osd_flush does not consult; and the display's empty hook.
void osd_update_enable();
void osd_update_disable();
uint8_t osd_update_enabled();
void osd_display_hook();
