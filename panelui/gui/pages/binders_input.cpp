// The binders of the INPUT, NDI decoder and image library screens.
#include "panelui/engine/stream_link.h"
#include "panelui/gui/pages/binder_shapes.h"
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/pages/page_img_lib.h"
#include "panelui/gui/pages/page_input.h"
#include "panelui/gui/pages/page_ndi_decoder.h"

using namespace binder;
using S = ScreenSet;

namespace {

// The event code is tested here because on() registers for all events; without the test a press or
// a release would also close the panel.
void input_back(lv_event_t* e) {
    if (code(e) == LV_EVENT_CLICKED) page_input_panel_back();
}

// Callbacks get no user data, so the row number is part of the type: each Row makes a separate
// function, and ndi_row<2> calls page_ndi_decoder_row_select(2).
template <int Row>
void ndi_row(lv_event_t* e) {
    if (code(e) == LV_EVENT_CLICKED) page_ndi_decoder_row_select(Row);
}

// Fixes the last two arguments of nav at their defaults: no page step runs before the load, and
// the screen being left is not deleted automatically.
template <lv_obj_t* S::*Target, bool S::*TargetDel, bool S::*LeavingDel, ScreenBuilder Builder>
void back_to(lv_event_t* e) {
    nav<Target, TargetDel, LeavingDel, Builder>(e);
}

}  // namespace

void bind_events_input(ScreenSet* ui) {
    on(ui->input_scr, screen<page_input_screen_loaded, page_input_screen_unloaded>);
    // These entries react to focus as well as to a click, so merely moving the focus onto one runs
    // the menu operation. A click that also moves the focus can therefore run it twice, with
    // different event codes.
    for (lv_obj_t* b : {ui->input_in1_btn, ui->input_in2_btn, ui->input_in5_btn, ui->input_in6_btn,
                        ui->input_background_btn, ui->input_foreground_btn, ui->input_overlay_btn})
        on(b, menu_item<page_input_menu_event>);
    for (lv_obj_t* b : {ui->input_hdmi_1_btn, ui->input_hdmi_2_btn, ui->input_source_ndi_btn,
                        ui->input_source_uvc_btn, ui->input_source_media_btn})
        on(b, click_target<page_input_source_row>);
    // The enable button and the switch of a layer lead to the same operation, which receives
    // whichever of the two was clicked.
    for (lv_obj_t* b : {ui->input_background_enable_btn, ui->input_background_enable_sw,
                        ui->input_foreground_enable_btn, ui->input_foreground_enable_sw})
        on(b, click_target<page_input_layer_toggle>);
    for (lv_obj_t* b : {ui->input_background_graphic_btn, ui->input_foreground_graphic_btn})
        on(b, click_target<page_input_graphic_open>);
    // The four back buttons share a callback without an argument, so the page itself has to know
    // which panel is open.
    for (lv_obj_t* b : {ui->input_hdmi_back_btn, ui->input_source_back_btn,
                        ui->input_background_back_btn, ui->input_foreground_back_btn})
        on(b, input_back);
    on(ui->input_settings_btn, click<page_input_settings_btn>);
    on(ui->input_back_btn,
       back_to<&S::home_scr, &S::home_scr_del, &S::input_scr_del, setup_screen_home>);
    binder_call_note("bind_events_input", ui->input_scr);
}

void bind_events_ndi_decoder(ScreenSet* ui) {
    on(ui->ndi_decoder_scr,
       screen<page_ndi_decoder_screen_loaded, page_ndi_decoder_screen_unloaded>);
    on(ui->ndi_decoder_page_btn, click<page_ndi_decoder_next_page>);
    on(ui->ndi_decoder_search_btn, click<page_ndi_decoder_search>);
    on(ui->ndi_decoder_enable_btn, click<page_ndi_decoder_enable_toggle>);
    // The switch hands over its own state, 1 when checked and 0 when not, read after the toolkit
    // has flipped it on release; the button above passes nothing and asks for a toggle.
    on(ui->ndi_decoder_enable_sw, switch_state<page_ndi_decoder_enable_switch>);
    // The widget names count from 1 and the page's rows from 0, so row button 4 selects row 3.
    on(ui->ndi_decoder_row_1_btn, ndi_row<0>);
    on(ui->ndi_decoder_row_2_btn, ndi_row<1>);
    on(ui->ndi_decoder_row_3_btn, ndi_row<2>);
    on(ui->ndi_decoder_row_4_btn, ndi_row<3>);
    on(ui->ndi_decoder_back_btn,
       back_to<&S::input_scr, &S::input_scr_del, &S::ndi_decoder_scr_del, setup_screen_input>);
    // The engine's source lists reach the page that shows them.
    stream_ndi_list_sink_set(page_input_ndi_decoder_list_update);
    binder_call_note("bind_events_ndi_decoder", ui->ndi_decoder_scr);
}

// The ten item buttons share one callback that is given the event and no index, so an added item
// needs both an entry in this list and handling in the page.
void bind_events_img_lib(ScreenSet* ui) {
    on(ui->img_lib_scr, screen<page_img_lib_screen_loaded, page_img_lib_screen_unloaded>);
    for (lv_obj_t* b : {ui->img_lib_item_1_btn, ui->img_lib_item_2_btn, ui->img_lib_item_3_btn,
                        ui->img_lib_item_4_btn, ui->img_lib_item_5_btn, ui->img_lib_item_6_btn,
                        ui->img_lib_item_7_btn, ui->img_lib_item_8_btn, ui->img_lib_item_9_btn,
                        ui->img_lib_item_10_btn})
        on(b, plain<page_img_lib_btn_sel_event>);
    // Leads back to the input screen, not home, and has it built first if its flag asks for that.
    on(ui->img_lib_back_btn,
       back_to<&S::input_scr, &S::input_scr_del, &S::img_lib_scr_del, setup_screen_input>);
    binder_call_note("bind_events_img_lib", ui->img_lib_scr);
}
