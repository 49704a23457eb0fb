// What the pages call of the rooms above the GUI (the front panel, the cloud and update code):
// the keypad lock, the input keys' LED colours, the camera selection and the USB firmware update.
//
// The control program's start-up fills the table (module_hooks_install); until then every entry
// does nothing and answers "unlocked", colour 0. Main thread.
#pragma once

struct PageHooks {
    // True when the keypad is locked (the lock shows its own tip).
    bool (*keypad_lock_check)();
    // LED colour of an input key: row 0 preview, 1 programme; input 0-5.
    int (*input_key_led_color_get)(int row, int input);
    void (*ptz_camera_select_by_input)(int input);
    void (*firmware_update_usb_start)();
};

PageHooks& page_hooks();
// The do-nothing entries the table starts with.
PageHooks page_hooks_idle();
