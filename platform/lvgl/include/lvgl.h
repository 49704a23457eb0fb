// The appliance's GUI toolkit: the LVGL 8.3 programming interface the screens and pages use.
#pragma once

#include "lv_conf.h"
#include "lv_disp.h"
#include "lv_draw.h"
#include "lv_event.h"
#include "lv_font.h"
#include "lv_img.h"
#include "lv_indev.h"
#include "lv_keyboard.h"
#include "lv_obj.h"
#include "lv_style.h"
#include "lv_timer.h"
#include "lv_types.h"
#include "lv_widgets.h"
#include "lv_widgets2.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LVGL_VERSION_MAJOR 8
#define LVGL_VERSION_MINOR 3
#define LVGL_VERSION_PATCH 0

void lv_init(void);
// Deletes every display, screen, input device, group, timer and animation (tests start over).
void lv_deinit(void);
bool lv_is_initialized(void);

#ifdef __cplusplus
}
#endif
