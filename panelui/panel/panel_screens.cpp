/*
 * Holds the one shared screen record and checks or loads screens through LVGL.
 */
#include "panelui/panel/panel_screens.h"

PanelScreens& panel_screens() {
    static PanelScreens screens;
    return screens;
}

lv_obj_t* panel_active_screen() {
    lv_disp_t* disp = lv_disp_get_default();
    return disp ? lv_disp_get_scr_act(disp) : nullptr;
}

bool panel_screen_active(const lv_obj_t* screen) {
    // Without a display the active screen is null too, so an unbuilt screen would otherwise match.
    return screen != nullptr && panel_active_screen() == screen;
}

void panel_screen_load(lv_obj_t* screen) {
    if (!screen) return;
    lv_scr_load_anim(screen, LV_SCR_LOAD_ANIM_NONE, 0, 0, false);
}
