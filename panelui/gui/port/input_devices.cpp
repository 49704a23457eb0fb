/*
 * Creates the default widget group, opens the touch device and registers pointer and encoder with
 * their read callbacks. A failed open does not stop the registration; the pointer then reports
 * released.
 */
#include "panelui/gui/port/input_devices.h"

#include "lvgl.h"
#include "panelui/gui/port/encoder_input.h"
#include "panelui/gui/port/evdev_touch.h"

namespace {
// Static, since the toolkit keeps using a driver after its registration.
lv_indev_drv_t g_pointer_drv;
lv_indev_drv_t g_encoder_drv;
}  // namespace

void input_devices_init(const std::string& touch_path) {
    lv_group_t* group = lv_group_create();
    lv_group_set_default(group);
    evdev_set_file(touch_path);
    lv_indev_drv_init(&g_pointer_drv);
    g_pointer_drv.type = LV_INDEV_TYPE_POINTER;
    g_pointer_drv.read_cb = evdev_read;
    lv_indev_drv_register(&g_pointer_drv);
    lv_indev_drv_init(&g_encoder_drv);
    g_encoder_drv.type = LV_INDEV_TYPE_ENCODER;
    g_encoder_drv.read_cb = encoder_read;
    lv_indev_t* encoder = lv_indev_drv_register(&g_encoder_drv);
    lv_indev_set_group(encoder, group);
}

void input_devices_hook() {}
