#include "panelui/app/cloud_page_ops.h"

#include <iterator>

#include "panelui/gui/pages/page_ptz.h"
#include "panelui/gui/pages/page_ptz_state.h"
#include "panelui/mixer/overlay.h"
#include "panelui/panel/key_actions.h"
#include "panelui/remote/zel_ops.h"

namespace {

// A cloud key press is one step, as a key press on the panel.
constexpr uint32_t kOneStep = 1;

// The PTZ page's handler of each action, in PtzAction order. A pan-tilt move also names the
// release that ends it, which un-marks the button of the move that runs.
struct PtzHandler {
    void (*run)();
    void (*release)();
};
constexpr PtzHandler kPtzHandlers[] = {
    {page_ptz_zoom_wide_event, nullptr},
    {page_ptz_zoom_tele_event, nullptr},
    {page_ptz_zoom_tele_pressup_event, nullptr},  // zoom stop
    {page_ptz_reset_event, nullptr},
    {page_ptz_focus_near_event, nullptr},
    {page_ptz_focus_far_event, nullptr},
    {page_ptz_focus_far_pressup_event, nullptr},  // focus stop
    {page_ptz_auto_focus_toggle, nullptr},
    {page_ptz_up_event, page_ptz_up_pressup_event},
    {page_ptz_down_event, page_ptz_down_pressup_event},
    {page_ptz_left_event, page_ptz_left_pressup_event},
    {page_ptz_right_event, page_ptz_right_pressup_event},
    {page_ptz_up_left_event, page_ptz_up_right_pressup_event},
    {page_ptz_up_right_event, page_ptz_up_right_pressup_event},
    {page_ptz_down_left_event, page_ptz_up_right_pressup_event},
    {page_ptz_down_right_event, page_ptz_up_right_pressup_event},
};
static_assert(std::size(kPtzHandlers) == kPtzPanTiltStop, "one handler per action before the stop");

void (*g_pan_tilt_release)() = page_ptz_up_pressup_event;

void ptz_action(int channel, int action) {
    // The page's handlers act on the camera the command named, for this action only: the PTZ
    // page keeps driving the camera it shows.
    PtzNamedCamera named(channel);
    if (action == kPtzPanTiltStop) {
        g_pan_tilt_release();
        return;
    }
    if (action < 0 || action >= static_cast<int>(std::size(kPtzHandlers))) return;
    const PtzHandler& h = kPtzHandlers[action];
    if (h.release) g_pan_tilt_release = h.release;
    h.run();
}

// The sizes of the pictures in use (the command asks for the current logo or background).
void picture_size_get(int background, int, int* width, int* height) {
    *width = background ? bg_width_get() : logo_width_get();
    *height = background ? bg_height_get() : logo_height_get();
}

}  // namespace

void cloud_page_ops_install() {
    ZelOps& o = zel_ops();
    o.panel_key_action = [](int key) { panel_key_action(key, kOneStep); };
    o.custom_key_set = custom_key_set;
    o.custom_key_get = custom_key_get;
    o.ptz_action = ptz_action;
    o.picture_size_get = picture_size_get;
}
