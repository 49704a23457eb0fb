/*
 * Reads and edits the two layers of the preset (working copy) and the programme view, and works
 * out which layer is being edited. The sel_ functions go through selected_layer, which follows the
 * stored edit layer while both PST layers are on and the active layer otherwise. Rectangle setters
 * round to multiples of 4 and change just the working copy; sending is left to the caller. The
 * full-screen flags are kept here, outside the views.
 */
#include "panelui/mixer/views_layers.h"

#include <algorithm>

#include "panelui/mixer/mixer_link.h"
#include "panelui/runtime/user_setting.h"

namespace {

uint8_t g_fullscreen[2] = {0, 0};

int layer_index(int l) {
    // Anything but 0 means layer 1, so -1 or 7 cannot index outside the two layers.
    return l == 0 ? 0 : 1;
}

const InputFormatSlot* input_slot(int input) {
    if (input < 0 || input >= kVideoInputs) return nullptr;
    return &settings_get()->inputs[input];
}

LayerState& sel() {
    // Looked up afresh on each call, since the selection can change. Through selected_layer even a
    // getter may correct the stored edit layer.
    return *pst_layer_state(selected_layer());
}

// Positions: a multiple of 4 toward zero, held within the signed 16-bit field.
int16_t snap(int v) {
    // 32764 is the largest multiple of 4 that fits. Integer division drops toward zero: 1079
    // becomes 1076 and -7 becomes -4.
    const int held = std::max(-32768, std::min(v, 32764));
    return static_cast<int16_t>((held / 4) * 4);
}
// Sizes: a multiple of 4 toward zero, but never 0 for a size of 1 or more (the pages divide by
// it) and never a negative wrapped into the unsigned field.
uint16_t snap_u(int v) {
    if (v <= 0) return 0;
    const int held = std::min(v, 65532);
    // 3 would round to 0 and is raised to 4; 1079 becomes 1076.
    return static_cast<uint16_t>(std::max(4, (held / 4) * 4));
}

}  // namespace

int input_width_get(int input) {
    const InputFormatSlot* s = input_slot(input);
    // Inputs outside the table report 0, so callers must expect a zero size.
    return s ? s->width : 0;
}
int input_height_get(int input) {
    const InputFormatSlot* s = input_slot(input);
    return s ? s->height : 0;
}
int input_frame_rate_get(int input) {
    const InputFormatSlot* s = input_slot(input);
    return s ? s->rate : 0;
}

LayerState* pst_layer_state(int l) {
    return &view_working_copy_get()->layers[layer_index(l)];
}
LayerState* pgm_layer_state(int l) {
    return &settings_view_get()->layers[layer_index(l)];
}
int pst_layer_input_get(int l) {
    return pst_layer_state(l)->source;
}
int pgm_layer_input_get(int l) {
    return pgm_layer_state(l)->source;
}
bool pst_layer_enabled(int l) {
    return view_working_copy_get()->layer_alpha[layer_index(l)] != 0;
}
bool pgm_layer_enabled(int l) {
    return settings_view_get()->layer_alpha[layer_index(l)] != 0;
}
bool pst_pip_active() {
    return pst_layer_enabled(0) && pst_layer_enabled(1);
}
bool pgm_pip_active() {
    return pgm_layer_enabled(0) && pgm_layer_enabled(1);
}

int pip_enable_get() {
    return view_working_copy_get()->pip_on;
}

int pip_mode_get() {
    ViewSave* v = view_working_copy_get();
    if (pst_pip_active()) return v->pip_on ? v->pip_mode : 0;
    // Not a pure read: with either PST layer off, the PIP flag is cleared in the working copy too.
    v->pip_on = 0;
    return 0;
}

int pst_active_layer() {
    if (pst_layer_enabled(0)) return 0;
    if (pst_layer_enabled(1)) return 1;
    // With both PST layers off, picks the layer the programme leaves free: 1 when only PGM layer 0
    // is on, otherwise 0.
    if (pgm_layer_enabled(0) && !pgm_layer_enabled(1)) return 1;
    return 0;
}

int pgm_active_layer() {
    if (pgm_layer_enabled(0)) return 0;
    if (pgm_layer_enabled(1)) return 1;
    // With both PGM layers off, the answer is 1 only when PST layer 0 is on alone; otherwise it is
    // 0.
    if (!pst_layer_enabled(0)) return 0;
    return pst_layer_enabled(1) ? 0 : 1;
}

int selected_layer() {
    UserSetting* s = settings_get();
    if (pst_pip_active()) {
        if (s->edit_layer > 1) s->edit_layer = 1;
        return s->edit_layer;
    }
    // Outside PIP the stored choice falls back to 0 while the answer is the active layer: with PST
    // layer 1 on alone, 0 is stored and 1 returned.
    s->edit_layer = 0;
    return pst_active_layer();
}

int selected_layer_stored() {
    // The byte as stored, neither limited nor corrected; it can differ from selected_layer.
    return settings_get()->edit_layer;
}
void selected_layer_set(int v) {
    // Keeps the low bit, so 2 selects layer 0.
    settings_get()->edit_layer = static_cast<uint8_t>(v & 1);
}
int selected_layer_in_pip() {
    if (!pst_pip_active()) return 0;
    // Same limit as in selected_layer, but without writing it back.
    return settings_get()->edit_layer > 1 ? 1 : settings_get()->edit_layer;
}

int16_t sel_layer_crop_x_get() {
    return sel().crop_x;
}
int16_t sel_layer_crop_y_get() {
    return sel().crop_y;
}
uint16_t sel_layer_crop_w_get() {
    return sel().crop_width;
}
uint16_t sel_layer_crop_h_get() {
    return sel().crop_height;
}
int16_t sel_layer_scale_x_get() {
    return sel().scale_x;
}
int16_t sel_layer_scale_y_get() {
    return sel().scale_y;
}
uint16_t sel_layer_scale_w_get() {
    return sel().scale_width;
}
uint16_t sel_layer_scale_h_get() {
    return sel().scale_height;
}

void sel_layer_crop_x_set(int v) {
    sel().crop_x = snap(v);
}
void sel_layer_crop_y_set(int v) {
    sel().crop_y = snap(v);
}
void sel_layer_crop_w_set(int v) {
    sel().crop_width = snap_u(v);
}
void sel_layer_crop_h_set(int v) {
    sel().crop_height = snap_u(v);
}
void sel_layer_scale_x_set(int v) {
    sel().scale_x = snap(v);
}
void sel_layer_scale_y_set(int v) {
    sel().scale_y = snap(v);
}
void sel_layer_scale_w_set(int v) {
    sel().scale_width = snap_u(v);
}
void sel_layer_scale_h_set(int v) {
    sel().scale_height = snap_u(v);
}

int layer_fullscreen_flag(int l) {
    return g_fullscreen[layer_index(l)];
}
void layer_fullscreen_flag_set(int l, int flag) {
    g_fullscreen[layer_index(l)] = flag ? 1 : 0;
}

int sel_layer_is_fullscreen() {
    const int stored = settings_get()->edit_layer;
    // Uses the stored byte directly, so nothing is corrected here; the test above 1 also keeps the
    // index inside the flags.
    if (pst_pip_active()) return stored > 1 ? 0 : g_fullscreen[stored];
    if (pst_layer_enabled(0) || pst_layer_enabled(1))
        return stored != 0 ? 0 : g_fullscreen[pst_active_layer()];
    return 0;
}

void test_pattern_set(int on) {
    // The safe signal writes this same byte, but its own on, type and port stay unchanged here.
    settings_get()->test_pattern = static_cast<uint8_t>(on);
    link_send_a53(125, 0, 0, static_cast<uint8_t>(on), 1);
}
int test_pattern_get() {
    return settings_get()->test_pattern;
}
