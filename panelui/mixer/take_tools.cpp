/*
 * Bundles an output reset with thin variants of the take, effect and safe-signal commands. The
 * variants send the bare command and skip the stored state and timers that the regular functions
 * look after.
 */
#include "panelui/mixer/take_tools.h"

#include <cstdio>

#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/safe_signal.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/mixer/takes.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"

void output_reset() {
    std::printf("resetOutput\r");
    view_files_clear();
    output_defaults();
    output_windows_reset();
    // Comes last, when the defaults are in place; program_take behind it also resets the safe
    // signal.
    take_cut();
}

bool safe_signal_raw_send(uint8_t d1, uint8_t d2, uint8_t d3) {
    return link_send_a53(120, 36, d1, d2, d3);
}

uint32_t safe_signal_state_request() {
    return link_request_a53(120, 37, 0, 0, 0);
}

bool pgm_safe_signal_is(int type) {
    return pgm_safe_signal_on() && pgm_safe_signal_type() == type;
}

bool transition_effect_send(int effect) {
    return link_send_a53(120, 6, static_cast<uint8_t>(effect), 0, 0);
}

void layer_apply_then_take_request() {
    // Unlike layer_apply_change, starts no timers and leaves the safe signal as it is.
    link_request_a53(120, 0, 1, 0, 0);
    link_request_a53(120, 0, 0, 0, 0);
}

void output_byte_404_set(uint8_t value) {
    settings_get()->byte_404 = value;
}

uint8_t output_byte_404_get() {
    return settings_get()->byte_404;
}
