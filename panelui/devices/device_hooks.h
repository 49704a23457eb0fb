// What the device links hand to the rooms above them: the keypad board's remote-command bytes and
// its panel events.
//
// The control program's start-up fills the table (module_hooks_install); until then every entry
// does nothing and answers 0, so the device code runs and tests without the rooms above. Main
// thread, except keypad_command_bytes, which the serial receive thread calls.
#pragma once

#include <cstddef>
#include <cstdint>

struct DeviceHooks {
    // Port 0 bytes, which also carry remote-control frames from the keypad board.
    void (*keypad_command_bytes)(const uint8_t* bytes, size_t count);
    // Events of the keypad board for the front panel's key task.
    void (*keypad_key_event_put)(uint8_t key, uint8_t state, uint8_t step);
    void (*fader_event_put)(uint8_t channel, uint8_t value_low, uint8_t value_high);
    void (*rocker_event_put)(uint8_t flags, uint8_t x, uint8_t y);
    void (*rotary_encoder_event_put)(int encoder, uint8_t direction, uint16_t steps);
    void (*tbar_event_put)(uint8_t state, uint8_t position_low, uint8_t position_high);
    void (*tbar_mode_exit)();
    bool (*keypad_lock_check)();
};

DeviceHooks& device_hooks();
// The entries the table starts with (tests tell them from the installed ones).
DeviceHooks device_hooks_idle();
