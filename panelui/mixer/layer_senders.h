// Sending the preset layers to the mixer and asking it for the layer states back. The mixer's
// answers, not these writes, become the local state (241/0 and 241/6 answers).
#pragma once

#include <cstddef>

constexpr size_t kLayerGeometryPayload = 30;
constexpr size_t kLayerStatesPayload = 5;

// 240/1: crop, window, freeze, flip and source of PST layer l (0 or 1).
void layer_geometry_send(int l);
void UI_write_pip_cfg_cmd(int l);
// 240/2: PST layer alphas and alpha positions of layers 0 and 1.
void layer_states_send();
// 117/2: source input of a PST (d3 = 0) or PGM (d3 = 1) layer.
void pst_layer_input_send(int l, int input);
void pgm_layer_input_send(int l, int input);

// PST layer l on (255) or off, sent and applied.
void pst_layer_enable_set(int l, int on);
// Layer 0 full screen and on, layer 1 off (both on with keep_window), sent and applied.
void pip_full_main(int keep_window);
// A PIP layout mode (0 = full main), both layers on, sent and applied.
void pip_mode_set(int mode);
void pip_enable_set(int on);

// 241/0 and 241/6 for layer 0, then for layer 1 (also a soft-timer callback).
void layer_states_query();
// One request: 241/0 (pst) or 241/6 for layer l modulo 2.
void layer_state_query(int pst, int l);
