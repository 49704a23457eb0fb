// The firmware update's widgets: the SETTINGS screen's update panel (version, status line,
// download button, spinner) and the download screen (title, percentage, bar, closing message).
// The update code above the GUI decides what they show and calls these. Main thread; a widget
// that is not built is left alone.
#pragma once

#include <string>

// What the update panel shows for one state of the online check.
struct UpdatePanelView {
    bool download_button = false;
    bool spinner = false;
    bool status_label = false;
    std::string status_text;
};

void page_update_panel_show(const UpdatePanelView& view);
// The running firmware's version as "V%d.%02d".
void page_update_version_show(int major, int minor);
// The download screen back to its downloading view (title, 0 %, bar; closing message hidden).
void page_update_download_view_reset();
// The percentage label ("%d%%") and the bar (animated).
void page_update_progress_show(int percent);
// The closing message in place of the downloading view.
void page_update_done_show();
// The download screen in place of the SETTINGS screen (built first when it is not).
void page_update_screen_load();
