/*
 * Keeps one shared hook table, built from callable do-nothing entries on first use, so pages can
 * call before start-up fills it.
 */
#include "panelui/gui/pages/page_hooks.h"

PageHooks page_hooks_idle() {
    return PageHooks{
        [] { return false; },        // keypad_lock_check
        [](int, int) { return 0; },  // input_key_led_color_get
        [](int) {},                  // ptz_camera_select_by_input
        [] {},                       // firmware_update_usb_start
    };
}

PageHooks& page_hooks() {
    static PageHooks hooks = page_hooks_idle();
    return hooks;
}
