// Accessors of the preset (PST) and programme (PGM) views that nothing in the program calls yet;
// kept for maintenance tools. Main thread only.
#pragma once

#include <cstdint>

// PGM layer_alpha and layer_alpha_pos of layer 0 or 1; a layer above 1 prints
// "GetLayerAlpha(%d) error\r\n" (or "GetLayerAlphaPos(%d) error\r\n") and answers 0.
int pgm_layer_alpha_get(int l);
int pgm_layer_alpha_pos_get(int l);

constexpr int kLayerFixedValue = 53;
// 53 for layers 0 and 1, 0 for any other layer.
int layer_fixed_value_get(int l);

// PGM layer_alpha of layer 0 or 1 := 255 (on) or 0 (off); nothing is sent: the programme follows
// the mixer's answers. Other layers are ignored.
void pgm_layer_enable_set(int l, int on);
// True when neither PGM layer is on.
bool pgm_layers_both_off();

// True when the input is the source of a PGM (PST) layer that is on.
bool input_on_pgm_layer(int input);
bool input_on_pst_layer(int input);

// True when the input reports a format other than "no input" (id 127); false outside 0-5.
bool input_has_format(int input);

// The working copy's PIP mode byte as stored, and its setter (nothing sent, nothing laid out).
int pip_mode_stored_get();
void pip_mode_store(int mode);
