#include "panelui/gui/pages/page_hooks.h"

PageHooks& page_hooks() {
    static PageHooks hooks{
        [] { return false; },        // keypad_lock_check
        [](int, int) { return 0; },  // input_key_led_color_get
        [](int) {},                  // ptz_camera_select_by_input
        [] {},                       // firmware_update_usb_start
    };
    return hooks;
}
