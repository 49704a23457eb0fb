// The PIP screen: switch, presets and the mixer queries made on its load.
#include "panelui/gui/pages/page_pip.h"

#include <cstdio>

#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/page_panel_ops.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/input_senders.h"
#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/views_layers.h"

namespace {

// Presets 1-5, the full-screen button, preset 6, in the screen's order.
lv_obj_t* preset_button(int preset) {
    ScreenSet& s = g_screen_set;
    switch (preset) {
        case 1:
            return s.pip_top_left_btn;
        case 2:
            return s.pip_top_right_btn;
        case 3:
            return s.pip_bottom_left_btn;
        case 4:
            return s.pip_bottom_right_btn;
        case 5:
            return s.pip_center_btn;
        case 6:
            return s.pip_side_by_side_btn;
        case 0:
            return s.pip_fullscreen_btn;
        default:
            return nullptr;
    }
}

// False while there is no default display or the screen is not built, so redraws asked for early
// are dropped.
bool pip_shown() {
    lv_disp_t* d = lv_disp_get_default();
    return d && g_screen_set.pip_scr && lv_disp_get_scr_act(d) == g_screen_set.pip_scr;
}

void set_checked(lv_obj_t* obj, bool on) {
    if (!obj) return;
    if (on)
        lv_obj_add_state(obj, LV_STATE_CHECKED);
    else
        lv_obj_clear_state(obj, LV_STATE_CHECKED);
}

// Unchecks all seven buttons, then checks them again from the mixer state. Mode 2 with a
// full-screen layer leaves preset 2 and the full-screen button both checked.
void preset_display() {
    for (int p = 0; p <= 6; ++p)
        set_checked(preset_button(p), false);
    const int mode = pip_mode_get();
    // The range test keeps a mode of 0 from checking the full-screen button, which
    // preset_button(0) stands for; that button depends on the layer test below.
    if (mode >= 1 && mode <= 6) set_checked(preset_button(mode), true);
    if (sel_layer_is_fullscreen()) set_checked(preset_button(0), true);
    set_checked(g_screen_set.pip_enable_sw, pip_enable_get() != 0);
}

}  // namespace

// The answers land in the settings record.
void page_pip_queries_send() {
    link_read_block9_request();
    output_format_query();
    link_send_a53(241, 10, 0, 0, 0);
    link_send_a53(241, 10, 1, 0, 0);
}

void page_pip_refresh_if_shown() {
    page_calls_note("page_pip_refresh_if_shown");
    if (pip_shown()) preset_display();
}

void page_pip_loaded() {
    ScreenSet& s = g_screen_set;
    lv_obj_t* ring[] = {s.pip_back_btn, s.pip_enable_btn, s.pip_adjust_btn};
    for (lv_obj_t* o : ring)
        if (o) gui_style_focus_ring(o);
    for (int p = 0; p <= 6; ++p)
        if (lv_obj_t* b = preset_button(p)) gui_style_focus_ring(b);
    if (lv_group_t* g = lv_group_get_default()) {
        // The default group is emptied first so that focus cannot land on another screen's
        // objects; the order of adding is the order in which focus moves.
        lv_group_remove_all_objs(g);
        lv_obj_t* order[] = {s.pip_enable_btn, s.pip_adjust_btn, preset_button(1), preset_button(2),
                             preset_button(3), preset_button(4), preset_button(5), preset_button(0),
                             preset_button(6), s.pip_back_btn};
        for (lv_obj_t* o : order)
            if (o) lv_group_add_obj(g, o);
    }
    // Shows the values held now. The queries go out afterwards and are not waited for, so their
    // answers are not in this drawing.
    preset_display();
    page_pip_queries_send();
}

void page_pip_unloaded() {}

void page_pip_toggle() {
    const int on = pip_enable_get() ? 0 : 1;
    pip_enable_set(on);
    if (pip_shown()) preset_display();
    std::printf("onoff : %d\n", on);
}

void page_pip_preset(int preset) {
    // Only 1 to 6 are layouts; 0 and any other number take the full-screen action.
    if (preset >= 1 && preset <= 6)
        page_panel_ops().pip_layout_key(preset);
    else
        page_panel_ops().layer_fullscreen_key();
    // Redraws from the mixer state, not from the number pressed, so the buttons show what the
    // action really left behind.
    page_pip_refresh_if_shown();
}
