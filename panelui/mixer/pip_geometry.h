// Picture-in-picture layouts and the layer rectangles of the working copy. Nothing here sends.
#pragma once

#include "panelui/runtime/settings_records.h"

// PIP layout modes: 1-5, 8, 9 a third-size B over a full-screen A; 6 side by side, 7 the same
// swapped; 0 and above 9 both full screen. 10 in a view means that no layout matches.
constexpr int kPipModeNone = 10;

// Sets only the windows (scale rectangles) of A and B for the output size of UserSetting.
void getPipLayerScale(int mode, LayerState* a, LayerState* b);

// Window full output and crop the whole source (when the source reports a size), unless it is
// already so and `force` is 0. `layer` defaults to PST layer l.
void layer_make_fullscreen(int l, int force, LayerState* layer = nullptr);
// crop 1: the selected layer's crop to its whole source; crop 0: its window to the whole output.
void sel_layer_reset_rect(int crop);
// The default rectangles of layer l: which 0 the window, 1 the crop, 2 or more both.
void Live_ResetScaleCropByLayer(int l, int which);
// Live_ResetScaleCropByLayer on the selected layer, or on both in side-by-side modes 6 and 7.
void sel_layer_reset_scale_crop(int which);
// A centred 9:16 portrait region on the selected layer: crop 1 of the source, crop 0 the window.
void Live_ResetLayerCenter(int crop);

// Soft-timer callback: re-derives the working copy's PIP mode and on flag from the rectangles and
// the full-screen flags of both PST layers.
void CheckLayerSettingChange();
// The mode the last check found.
int pip_mode_check_result();
