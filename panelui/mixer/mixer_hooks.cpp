/*
 * Keeps one table of function pointers that starts with do-nothing lambdas, so callers need no
 * null check; the initialisers are positional and must follow the struct's field order.
 */
#include "panelui/mixer/mixer_hooks.h"

MixerHooks mixer_hooks_idle() {
    return MixerHooks{
        [](int) {},   // tbar_position_store
        [](int) {},   // tbar_state_set
        [] {},        // tbar_mode_exit
        [] {},        // custom_key_leds_off
        [] {},        // page_effect_refresh_if_shown
        [](int) {},   // page_pvw_input_format_refresh
        [](int) {},   // page_record_config_format_set
        [](bool) {},  // ndi_decoders_engine_tell
    };
}

MixerHooks& mixer_hooks() {
    static MixerHooks hooks = mixer_hooks_idle();
    return hooks;
}
