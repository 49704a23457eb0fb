#include "panelui/gui/pages/gui_pages.h"

#include "lvgl.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/gui/screens/screen_set.h"

void gui_pages_step() {
    page_tips_queue_drain();
}

void page_pvw_page_load() {
    ScreenSet* ui = &g_screen_set;
    if (!ui->home_scr || !lv_disp_get_default()) return;
    if (lv_disp_get_scr_act(lv_disp_get_default()) != ui->home_scr) {
        lv_scr_load_anim(ui->home_scr, LV_SCR_LOAD_ANIM_NONE, 0, 0, false);
        return;
    }
    lv_obj_add_flag(ui->home_menu_1_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_flag(ui->home_menu_2_cont, LV_OBJ_FLAG_HIDDEN);
}

void gui_pages_late_step() {
    page_pvw_page_load();
}
