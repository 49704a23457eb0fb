// What the mixer control asks of the rooms above it: the front panel's T-bar state, custom-key
// LEDs and the pages that show the mixer's state.
//
// The control program's start-up fills the table (module_hooks_install); until then every entry
// does nothing, so the mixer code runs and tests without the rooms above. Main thread.
#pragma once

struct MixerHooks {
    void (*tbar_position_store)(int pos);
    void (*tbar_state_set)(int end);
    void (*tbar_mode_exit)();
    void (*custom_key_leds_off)();
    void (*page_effect_refresh_if_shown)();
    void (*page_pvw_input_format_refresh)(int input);
    // The record configuration page's PGM channel follows the output format.
    void (*page_record_config_format_set)(int id);
    // The NDI decoder page tells the media engine what IN 5 and IN 6 receive: again after the
    // engine was started again, or none after a factory reset (`reset`).
    void (*ndi_decoders_engine_tell)(bool reset);
};

MixerHooks& mixer_hooks();
// The do-nothing table the program starts with.
MixerHooks mixer_hooks_idle();
