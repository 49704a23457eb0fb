/*
 * Applies the update code's decisions to widgets in g_screen_set and keeps no state of its own.
 * The panel and version calls serve the SETTINGS screen, while the reset and done calls switch the
 * download screen between two opposite views, progress or closing message.
 */
#include "panelui/gui/pages/page_update.h"

#include "panelui/gui/pages/widget_state.h"
#include "panelui/gui/screens/screen_set.h"

using widget_state::show;

void page_update_panel_show(const UpdatePanelView& view) {
    const ScreenSet& ui = g_screen_set;
    // The button and the spinner overlap on the panel: the caller's view never asks for both.
    show(ui.setting_update_start_btn, view.download_button);
    // The button wins: a view with both flags set shows the button and hides the spinner.
    show(ui.setting_update_spinner, view.spinner && !view.download_button);
    show(ui.setting_update_status_label, view.status_label);
    widget_state::text(ui.setting_update_status_label, view.status_text.c_str());
}

void page_update_version_show(int major, int minor) {
    // The minor number is padded to two digits: 1 and 5 give "V1.05".
    if (lv_obj_t* l = g_screen_set.setting_update_version_label)
        lv_label_set_text_fmt(l, "V%d.%02d", major, minor);
}

// Changes visibility only; the number and the bar's value come from page_update_progress_show.
void page_update_download_view_reset() {
    const ScreenSet& ui = g_screen_set;
    show(ui.update_done_label, false);
    show(ui.update_title_label, true);
    show(ui.update_percent_label, true);
    show(ui.update_progress_bar, true);
}

void page_update_progress_show(int percent) {
    const ScreenSet& ui = g_screen_set;
    if (ui.update_percent_label) lv_label_set_text_fmt(ui.update_percent_label, "%d%%", percent);
    if (ui.update_progress_bar) lv_bar_set_value(ui.update_progress_bar, percent, LV_ANIM_ON);
}

void page_update_done_show() {
    const ScreenSet& ui = g_screen_set;
    show(ui.update_title_label, false);
    show(ui.update_percent_label, false);
    show(ui.update_progress_bar, false);
    show(ui.update_done_label, true);
}

void page_update_screen_load() {
    ScreenSet* ui = &g_screen_set;
    load_screen_animated(ui, &ui->update_scr, ui->update_scr_del, &ui->setting_scr_del,
                         setup_screen_update, LV_SCR_LOAD_ANIM_NONE, 0, 0, false, false);
}
