/*
 * Answers questions about the layers of the programme and preset views from the local copies,
 * without asking the mixer. Programme calls read settings_view_get and preset calls
 * view_working_copy_get; the few setters change these copies and send nothing.
 */
#include "panelui/mixer/view_layer_queries.h"

#include <cstdio>

#include "panelui/mixer/views_layers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/video/video_format.h"

namespace {

bool layer_valid(int l) {
    return l == 0 || l == 1;
}

// A layer with alpha 0 is skipped, so an input assigned to a layer that is off does not count.
bool input_on_layer(const ViewSave& view, int input) {
    for (int l = 0; l < 2; ++l)
        if (view.layer_alpha[l] != 0 && view.layers[l].source == input) return true;
    return false;
}

}  // namespace

int pgm_layer_alpha_get(int l) {
    if (!layer_valid(l)) {
        std::printf("GetLayerAlpha(%d) error\r\n", l);
        return 0;
    }
    return settings_view_get()->layer_alpha[l];
}

int pgm_layer_alpha_pos_get(int l) {
    if (!layer_valid(l)) {
        std::printf("GetLayerAlphaPos(%d) error\r\n", l);
        return 0;
    }
    return settings_view_get()->layer_alpha_pos[l];
}

int layer_fixed_value_get(int l) {
    return layer_valid(l) ? kLayerFixedValue : 0;
}

void pgm_layer_enable_set(int l, int on) {
    if (!layer_valid(l)) return;
    settings_view_get()->layer_alpha[l] = on ? kLayerOn : 0;
}

bool pgm_layers_both_off() {
    return !pgm_layer_enabled(0) && !pgm_layer_enabled(1);
}

bool input_on_pgm_layer(int input) {
    return input_on_layer(*settings_view_get(), input);
}

bool input_on_pst_layer(int input) {
    return input_on_layer(*view_working_copy_get(), input);
}

bool input_has_format(int input) {
    // Guards the table index; such an input counts as having no format.
    if (input < 0 || input >= kVideoInputs) return false;
    return settings_get()->inputs[input].format_id != kFormatNoInput;
}

int pip_mode_stored_get() {
    // The raw byte, unlike pip_mode_get, which answers 0 unless both PST layers and the PIP flag
    // are on.
    return view_working_copy_get()->pip_mode;
}

void pip_mode_store(int mode) {
    view_working_copy_get()->pip_mode = static_cast<uint8_t>(mode);
}
