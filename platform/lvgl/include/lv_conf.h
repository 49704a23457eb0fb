// Fixed build settings of the toolkit as the appliance uses it: 32-bit colour, a 10 ms refresh,
// and the input timings of the device's touch screen and encoder.
#pragma once

#define LV_COLOR_DEPTH 32
#define LV_DPI_DEF 130

#define LV_DISP_DEF_REFR_PERIOD 10
#define LV_INDEV_DEF_READ_PERIOD 50
#define LV_INDEV_DEF_LONG_PRESS_TIME 2000
#define LV_INDEV_DEF_LONG_PRESS_REP_TIME 1000
#define LV_INDEV_DEF_SCROLL_LIMIT 10
#define LV_INDEV_DEF_SCROLL_THROW 10
#define LV_INDEV_DEF_GESTURE_LIMIT 50
#define LV_INDEV_DEF_GESTURE_MIN_VELOCITY 3

// Invalidated areas kept per display before the whole screen is marked instead.
#define LV_INV_BUF_SIZE 32
