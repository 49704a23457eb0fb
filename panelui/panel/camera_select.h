// Choosing the PTZ camera of an input, and whether the current camera is ready: what the front
// panel's keys and the preview windows ask of camera control. Main thread.
#pragma once

// Channel 0-8 becomes the current camera-control channel, the one the PTZ page acts on, and
// the active channel that commands go to. Other channels change nothing.
void ptz_camera_select(int channel);
// Input 0-3: that input's camera channel becomes the current camera-control channel and, when a
// preview window is selected, the window selection follows the input. Other inputs change nothing.
void ptz_camera_select_by_input(int input);
// True when the current camera channel is enabled and its protocol check found the camera (the
// ENTER_FOCUS key LED shows it).
bool ptz_current_camera_ready();
