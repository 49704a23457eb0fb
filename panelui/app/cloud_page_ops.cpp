#include "panelui/app/cloud_page_ops.h"

#include "panelui/cloud/zel_ops.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_ptz.h"
#include "panelui/mixer/overlay.h"
#include "panelui/panel/key_actions.h"

namespace {

// A cloud key press is one step, as a key press on the panel.
constexpr uint32_t kOneStep = 1;

// The release that ends a pan-tilt move un-marks the button of the move that runs, so the PTZ
// page's releases are kept per start.
void (*g_pan_tilt_release)() = page_ptz_up_pressup_event;

void pan_tilt(void (*start)(), void (*release)()) {
    g_pan_tilt_release = release;
    start();
}

void ptz_action(int action) {
    switch (action) {
        case kPtzZoomWide: page_ptz_zoom_wide_event(); break;
        case kPtzZoomTele: page_ptz_zoom_tele_event(); break;
        case kPtzZoomStop: page_ptz_zoom_tele_pressup_event(); break;
        case kPtzReset: page_ptz_reset_event(); break;
        case kPtzFocusNear: page_ptz_focus_near_event(); break;
        case kPtzFocusFar: page_ptz_focus_far_event(); break;
        case kPtzFocusStop: page_ptz_focus_far_pressup_event(); break;
        case kPtzAutoFocusToggle: page_ptz_auto_focus_toggle(); break;
        case kPtzUp: pan_tilt(page_ptz_up_event, page_ptz_up_pressup_event); break;
        case kPtzDown: pan_tilt(page_ptz_down_event, page_ptz_down_pressup_event); break;
        case kPtzLeft: pan_tilt(page_ptz_left_event, page_ptz_left_pressup_event); break;
        case kPtzRight: pan_tilt(page_ptz_right_event, page_ptz_right_pressup_event); break;
        case kPtzUpLeft: pan_tilt(page_ptz_up_left_event, page_ptz_up_right_pressup_event); break;
        case kPtzUpRight: pan_tilt(page_ptz_up_right_event, page_ptz_up_right_pressup_event); break;
        case kPtzDownLeft:
            pan_tilt(page_ptz_down_left_event, page_ptz_up_right_pressup_event);
            break;
        case kPtzDownRight:
            pan_tilt(page_ptz_down_right_event, page_ptz_up_right_pressup_event);
            break;
        case kPtzPanTiltStop: g_pan_tilt_release(); break;
        default: break;
    }
}

// The sizes of the pictures in use (the command asks for the current logo or background).
void picture_size_get(int background, int, int* width, int* height) {
    *width = background ? bg_width_get() : logo_width_get();
    *height = background ? bg_height_get() : logo_height_get();
}

}  // namespace

void cloud_page_ops_install() {
    ZelOps& o = zel_ops();
    o.stream_enabled_get = page_output_stream_enabled_get;
    o.panel_key_action = [](int key) { panel_key_action(key, kOneStep); };
    o.custom_key_set = custom_key_set;
    o.custom_key_get = custom_key_get;
    o.ptz_action = ptz_action;
    o.picture_size_get = picture_size_get;
}
