/*
 * Passes three moments of the main thread on to the pages: each loop pass, the late start-up step
 * and the loss of the widgets. It keeps no state itself; what is refreshed or cleared lives in the
 * pages. In a pass the tips queue is drained first and the indicators are refreshed last, after
 * the record and stream work.
 */
#include "panelui/gui/pages/gui_pages.h"

#include "lvgl.h"
#include "panelui/gui/pages/page_audio.h"
#include "panelui/gui/pages/page_audio_advanced.h"
#include "panelui/gui/pages/page_audio_effect.h"
#include "panelui/gui/pages/page_chroma_key.h"
#include "panelui/gui/pages/page_custom_format.h"
#include "panelui/gui/pages/page_home.h"
#include "panelui/gui/pages/page_img_lib.h"
#include "panelui/gui/pages/page_input.h"
#include "panelui/gui/pages/page_ip_setting.h"
#include "panelui/gui/pages/page_ndi_decoder.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_pip.h"
#include "panelui/gui/pages/page_ptz.h"
#include "panelui/gui/pages/page_record_config.h"
#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/pages/page_timer_setting.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/gui/pages/page_views.h"
#include "panelui/gui/screens/screen_set.h"

void gui_pages_step() {
    page_tips_queue_drain();
    // The record and stream sessions' changes, whatever screen is shown: a recording started
    // with the panel's RECORD key from the home screen is timed here too.
    page_output_task();
    page_record_config_veil_follow();
    page_pvw_indicators_show();
}

// A page that begins to remember widget pointers needs its reset added to this list.
void gui_pages_forget_widgets() {
    page_home_reset();
    page_output_reset();
    page_record_config_reset();
    page_tips_state_reset();
    // The tips' widgets sit in a struct of their own, so they are cleared here by assigning an
    // empty one, besides the state reset above.
    tips_widgets() = TipsWidgets{};
    page_setting_reset();
    page_ip_setting_reset();
    page_timer_setting_reset();
    page_afv_audio_input_reset();
    page_audio_advanced_reset();
    page_audio_effect_reset();
    page_chroma_key_reset();
    page_pip_reset();
    page_view_reset();
    page_ptz_reset();
    page_input_reset();
    page_ndi_decoder_reset();
    page_img_lib_reset();
    page_custom_format_reset();
}

void gui_pages_late_step() {
    page_pvw_page_load();
}
