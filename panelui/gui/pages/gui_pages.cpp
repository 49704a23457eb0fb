#include "panelui/gui/pages/gui_pages.h"

#include "lvgl.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/gui/screens/screen_set.h"

void gui_pages_step() {
    page_tips_queue_drain();
}

void gui_pages_late_step() {
    page_pvw_page_load();
}
