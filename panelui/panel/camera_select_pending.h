// The two camera-control operations the front panel uses, in their least form until camera
// control exists: choosing the camera of an input, and whether the current camera is ready.
#pragma once

// Input 0-3: that input's camera becomes the current one and, when a preview window is selected,
// the window selection follows the input. Other inputs change nothing.
void ptz_camera_select_by_input(int input);
// True when the current camera channel is enabled and was found by its protocol check; no camera
// is ever found here.
bool ptz_current_camera_ready();
// The input last chosen (-1 before any; tests).
int ptz_camera_selected_input();
void camera_select_pending_reset();
