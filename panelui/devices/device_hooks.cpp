/*
 * Keeps one shared table of callbacks, created on first use with entries that do nothing, so
 * callers need no null tests.
 */
#include "panelui/devices/device_hooks.h"

DeviceHooks device_hooks_idle() {
    // The entries are positional and several share a signature, so their order must match the
    // fields of DeviceHooks.
    return DeviceHooks{
        [](const uint8_t*, size_t) {},     // keypad_command_bytes
        [](uint8_t, uint8_t, uint8_t) {},  // keypad_key_event_put
        [](uint8_t, uint8_t, uint8_t) {},  // fader_event_put
        [](uint8_t, uint8_t, uint8_t) {},  // rocker_event_put
        [](int, uint8_t, uint16_t) {},     // rotary_encoder_event_put
        [](uint8_t, uint8_t, uint8_t) {},  // tbar_event_put
        [] {},                             // tbar_mode_exit
        [] { return false; },              // keypad_lock_check
    };
}

DeviceHooks& device_hooks() {
    static DeviceHooks hooks = device_hooks_idle();
    return hooks;
}
