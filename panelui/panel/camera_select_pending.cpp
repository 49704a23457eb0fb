/*
 * Remembers the last valid input chosen and moves a selected preview window to it, without
 * reaching any camera; the current camera therefore never counts as ready.
 */
#include "panelui/panel/camera_select_pending.h"

#include "panelui/gui/pages/pages_pending.h"

namespace {
constexpr int kCameraInputs = 4;
int g_selected = -1;
}  // namespace

void ptz_camera_select_by_input(int input) {
    if (input < 0 || input >= kCameraInputs) return;
    g_selected = input;
    if (page_pvw_window_sel_get() != 0) page_pvw_window_sel_set(input, 1);
}

bool ptz_current_camera_ready() {
    return false;
}

int ptz_camera_selected_input() {
    return g_selected;
}

void camera_select_pending_reset() {
    g_selected = -1;
}
