// The preset (PST, the working copy) and programme (PGM) views: layer accessors, the layer being
// edited and the geometry setters of the layer-adjust page. Layer 0 is the main layer, layer 1 the
// picture-in-picture layer. Main thread only.
#pragma once

#include <cstdint>

#include "panelui/runtime/settings_records.h"

constexpr uint8_t kLayerOn = 255;

// Fields of input i's format slot; 0 for inputs outside 0-5.
int input_width_get(int input);
int input_height_get(int input);
int input_frame_rate_get(int input);

// Layer l (0 or 1; other values read as layer 1) of the working copy or of the programme view.
LayerState* pst_layer_state(int l);
LayerState* pgm_layer_state(int l);
int pst_layer_input_get(int l);
int pgm_layer_input_get(int l);
bool pst_layer_enabled(int l);
bool pgm_layer_enabled(int l);
bool pst_pip_active();
bool pgm_pip_active();

int pip_enable_get();
// The PIP mode while both PST layers are on and PIP is on; else 0 (and PIP off when not both on).
int pip_mode_get();

int pst_active_layer();
int pgm_active_layer();

// The layer the geometry accessors act on (see the layer-adjust rules in the .cpp).
int selected_layer();
int selected_layer_stored();
void selected_layer_set(int v);
int selected_layer_in_pip();

int16_t sel_layer_crop_x_get();
int16_t sel_layer_crop_y_get();
uint16_t sel_layer_crop_w_get();
uint16_t sel_layer_crop_h_get();
int16_t sel_layer_scale_x_get();
int16_t sel_layer_scale_y_get();
uint16_t sel_layer_scale_w_get();
uint16_t sel_layer_scale_h_get();

// Store v truncated toward zero to a multiple of 4; nothing is sent.
void sel_layer_crop_x_set(int v);
void sel_layer_crop_y_set(int v);
void sel_layer_crop_w_set(int v);
void sel_layer_crop_h_set(int v);
void sel_layer_scale_x_set(int v);
void sel_layer_scale_y_set(int v);
void sel_layer_scale_w_set(int v);
void sel_layer_scale_h_set(int v);

// Full-screen flag of PST layer 0/1 as the last layer check found it.
int layer_fullscreen_flag(int l);
void layer_fullscreen_flag_set(int l, int flag);
int sel_layer_is_fullscreen();

// Test pattern on the programme output (UserSetting byte 384): stores and sends 125/0.
void test_pattern_set(int on);
int test_pattern_get();
