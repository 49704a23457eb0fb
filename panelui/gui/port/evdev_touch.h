// The touch screen as the toolkit's pointer: Linux evdev records read non-blocking from
// <device root>/dev/input/event0. The panel is turned by 90 degrees against the display: raw Y
// runs along the display's width, raw X (from the bottom edge) along its height, in display pixels.
//
// Thread: main thread (the read callback runs inside lv_timer_handler).
#pragma once

#include <cstdint>
#include <string>

#include "lvgl.h"

// Opens `path` (non-blocking); false (with the system's reason) leaves no device open, and the
// pointer then reports released at (0, 1079) for the rest of the run: nothing opens it later, so
// the device must exist before the GUI starts. The raw point, key and button start at 0.
bool evdev_set_file(const std::string& path);
// Closes the device (tests).
void evdev_close();
// The pointer device's read callback: drains every queued record into touch frames (one per
// report), then reports the oldest frame not yet reported and asks to be read again at once while
// more wait (see InputQueue: every touch down and up is reported, moves fold); with none waiting,
// the records since the last frame as they stand. A
// keypad device (none is registered here) ends the read at its first key other than the touch and
// mouse buttons and reports it as the toolkit's key (BACKSPACE, NEXT for TAB and NEXT, ENTER, the
// four arrows, PREV for PREVIOUS; 0 for any other) with its state.
void evdev_read(lv_indev_drv_t* driver, lv_indev_data_t* data);

// The mapping alone: raw values to the display point, clamped to the display.
lv_point_t evdev_point_of(int32_t raw_x, int32_t raw_y, lv_coord_t hor_res, lv_coord_t ver_res);

// Operation that nothing calls yet (a touch panel whose raw range differs from the display's):
// `value` of [low_in, high_in] linearly onto [low_out, high_out], truncated towards 0 as 32-bit
// integer arithmetic does. An empty input range gives low_out (no division by zero), and the
// product is formed in 64 bits so that it cannot overflow.
int32_t evdev_range_map(int32_t value, int32_t low_in, int32_t high_in, int32_t low_out,
                        int32_t high_out);
