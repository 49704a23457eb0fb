#include "panelui/gui/pages/gui_pages.h"

#include "lvgl.h"
#include "panelui/gui/pages/page_home.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/gui/screens/screen_set.h"

void gui_pages_step() {
    page_tips_queue_drain();
    // The record and stream sessions' changes, whatever screen is shown: a recording started
    // with the panel's RECORD key from the home screen is timed here too.
    page_output_task();
    page_pvw_indicators_show();
}

void gui_pages_late_step() {
    page_pvw_page_load();
}
