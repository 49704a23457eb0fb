/*
 * Runs the input menu screen: focusing a menu button shows its panel, and clicking it moves the
 * focus group from the menu to that panel's rows. g_input carries the current item and level
 * between events and screens, and the row handlers work out their input or layer from it. Source
 * changes store the port type before redrawing, because the displays read it back. The layer kind
 * is also kept here for the image library, which reads it when its screen loads.
 */
#include "panelui/gui/pages/page_input.h"

#include <cstdio>

#include "panelui/engine/board_status.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_custom_format.h"
#include "panelui/gui/pages/page_img_lib.h"
#include "panelui/gui/pages/page_ndi_decoder.h"
#include "panelui/gui/pages/page_output_state.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/input_senders.h"
#include "panelui/mixer/overlay.h"

namespace {

namespace w = output_ui;

struct InputPageState {
    // The menu button last focused or clicked; null makes page_input_menu_focus start at IN1.
    lv_obj_t* current_item = nullptr;
    // 0 at menu level, 1 inside a panel or a screen opened from it; the unload step uses it to
    // decide whether current_item survives.
    uint8_t in_subpage = 0;
    // Row to focus after coming back from a sub-screen; page_input_screen_loaded uses it once and
    // clears it.
    lv_obj_t* return_focus = nullptr;
    // Keeps the last input shown even while a layer item is current.
    int current_input = 0;
    // 0 background, 1 foreground, 2 overlay; readers get it reduced to that range.
    int layer_kind = 0;
};
InputPageState g_input;

ScreenSet* input_ui() {
    return &g_screen_set;
}

constexpr int kMenuCount = 8;
// `out` must have room for kMenuCount pointers; page_input_menu_focus hands them to the focus
// group in this order.
void input_menu_buttons(lv_obj_t** out) {
    ScreenSet* u = input_ui();
    lv_obj_t* b[kMenuCount] = {
        u->input_in1_btn,        u->input_in2_btn,        u->input_in5_btn,     u->input_in6_btn,
        u->input_background_btn, u->input_foreground_btn, u->input_overlay_btn, u->input_back_btn};
    for (int i = 0; i < kMenuCount; ++i)
        out[i] = b[i];
}

void menu_restyle() {
    lv_obj_t* b[kMenuCount];
    input_menu_buttons(b);
    for (lv_obj_t* o : b)
        w::style_normal(o);
}

// Guards redraws asked for while another screen is up; a missing display or an unbuilt screen
// counts as inactive.
bool screen_active() {
    lv_disp_t* d = lv_disp_get_default();
    return d && input_ui()->input_scr && lv_disp_get_scr_act(d) == input_ui()->input_scr;
}

// The input a menu item stands for: 0, 1, 4, 5; -1 for the layer items.
int input_of(lv_obj_t* item) {
    ScreenSet* u = input_ui();
    if (item == u->input_in1_btn) return 0;
    if (item == u->input_in2_btn) return 1;
    if (item == u->input_in5_btn) return 4;
    if (item == u->input_in6_btn) return 5;
    return -1;
}

// Any item but IN1, IN2 and IN5 gets IN6's label, so ask input_of first. The text belongs to the
// label.
const char* item_text(lv_obj_t* item) {
    ScreenSet* u = input_ui();
    lv_obj_t* label = item == u->input_in1_btn   ? u->input_in1_btn_label
                      : item == u->input_in2_btn ? u->input_in2_btn_label
                      : item == u->input_in5_btn ? u->input_in5_btn_label
                                                 : u->input_in6_btn_label;
    return label ? lv_label_get_text(label) : "";
}

void source_marks(int input) {
    ScreenSet* u = input_ui();
    const int type = input_port_type_get(input);
    w::radio(u->input_source_ndi_radio_img, type == kPortNdi);
    w::radio(u->input_source_uvc_radio_img, type == kPortUsbCamera);
    w::radio(u->input_source_media_radio_img, type == kPortMedia);
}

// Drawing IN1 or IN2 also sends that input's HDMI pair to the mixer, so a caller that redraws need
// not send it again.
void connector_display(int input) {
    ScreenSet* u = input_ui();
    if (input == 4 || input == 5) {
        source_marks(input);
        return;
    }
    if (input != 0 && input != 1) return;
    // Input 0 offers HDMI 1 and 2, input 1 offers HDMI 3 and 4, on the same two rows.
    w::text(u->input_hdmi_1_btn_label, input == 0 ? "  HDMI 1" : "  HDMI 3");
    w::text(u->input_hdmi_2_btn_label, input == 0 ? "  HDMI 2" : "  HDMI 4");
    input_group_select_send(input);
    const int type = input_port_type_get(input);
    // Another type leaves both marks as they were.
    if (type == 0 || type == 1) {
        w::radio(u->input_hdmi_1_radio_img, type == 0);
        w::radio(u->input_hdmi_2_radio_img, type == 1);
    }
}

int other_camera_input(int input) {
    return input == 4 ? 5 : 4;
}

void source_display(int input) {
    ScreenSet* u = input_ui();
    source_marks(input);
    w::show(u->input_port_busy_label, false);
    // All rows are enabled first, because drawing the other input may have left the camera row
    // disabled.
    for (lv_obj_t* o :
         {u->input_source_ndi_btn, u->input_source_uvc_btn, u->input_source_media_btn})
        w::disabled(o, false);
    // The two inputs share one USB camera: while input 5 has it, input 4's camera row is disabled
    // and the busy label shown.
    if (input_port_type_get(other_camera_input(input)) == kPortUsbCamera) {
        w::disabled(u->input_source_uvc_btn, true);
        w::show(u->input_port_busy_label, true);
    }
    w::show(u->input_settings_btn, input_port_type_get(input) != kPortUsbCamera);
}

void logo_position_labels() {
    // Room for "X:", four characters and the terminator, as in "X:1920".
    char t[7];
    std::snprintf(t, sizeof t, "X:%d", logo_pos_x_get());
    w::text(input_ui()->input_position_x_btn_label, t);
    if (input_ui()->input_position_x_btn_label)
        lv_obj_invalidate(input_ui()->input_position_x_btn_label);
    std::snprintf(t, sizeof t, "Y:%d", logo_pos_y_get());
    w::text(input_ui()->input_position_y_btn_label, t);
    if (input_ui()->input_position_y_btn_label)
        lv_obj_invalidate(input_ui()->input_position_y_btn_label);
}

// The marks and chevrons on the rows only show the choice: a click on them reaches the row.
void marks_click_through() {
    ScreenSet* u = input_ui();
    for (lv_obj_t* o :
         {u->input_hdmi_1_radio_img, u->input_hdmi_2_radio_img, u->input_source_ndi_radio_img,
          u->input_source_uvc_radio_img, u->input_source_media_radio_img,
          u->input_background_graphic_imgbtn, u->input_foreground_graphic_imgbtn})
        if (o) lv_obj_clear_flag(o, LV_OBJ_FLAG_CLICKABLE);
}

// Changes what is visible, not the focus group. It runs on mere focus, so passing over IN1 or IN2
// already sends that input's HDMI pair.
void panel_show(lv_obj_t* item) {
    ScreenSet* u = input_ui();
    // Everything is hidden first because panels are shared: background and overlay use one, and
    // the settings button serves both kinds of input.
    for (lv_obj_t* p : {u->input_hdmi_cont, u->input_source_cont, u->input_background_cont,
                        u->input_foreground_cont, u->input_settings_btn})
        w::show(p, false);
    marks_click_through();
    const int input = input_of(item);
    if (input == 0 || input == 1) {
        w::show(u->input_hdmi_cont, true);
        w::show(u->input_settings_btn, true);
        w::text(u->input_item_title_label, item_text(item));
        connector_display(input);
        g_input.current_input = input;
    } else if (input == 4 || input == 5) {
        for (lv_obj_t* o :
             {u->input_source_ndi_btn, u->input_source_uvc_btn, u->input_source_media_btn})
            w::style_normal(o);
        w::show(u->input_source_cont, true);
        w::text(u->input_item_title_label, item_text(item));
        g_input.current_input = input;
        // Decides whether the settings button hidden above comes back.
        source_display(input);
    } else if (item == u->input_background_btn) {
        w::show(u->input_background_cont, true);
        w::text(u->input_item_title_label, lang_text(10));
        page_input_bg_enable_show(0);
    } else if (item == u->input_foreground_btn) {
        w::show(u->input_foreground_cont, true);
        w::text(u->input_item_title_label, lang_text(11));
        page_input_layer_switch_show(1);
        logo_position_labels();
    } else if (item == u->input_overlay_btn) {
        w::show(u->input_background_cont, true);
        w::text(u->input_item_title_label, "OVERLAY");
        // The overlay borrows the background's switch, so it must be set again from the overlay's
        // own state.
        page_input_bg_enable_show(2);
    }
}

// Puts the panel's rows in the focus group in place of the menu. It does not show the panel;
// panel_show has to have run for the item.
void panel_enter(lv_obj_t* item) {
    ScreenSet* u = input_ui();
    g_input.in_subpage = 1;
    const int input = input_of(item);
    if (input == 0 || input == 1) {
        lv_obj_t* rows[] = {u->input_hdmi_1_btn, u->input_hdmi_2_btn, u->input_settings_btn,
                            u->input_hdmi_back_btn};
        w::group_set(rows, 4);
        g_input.current_input = input;
    } else if (input == 4 || input == 5) {
        lv_obj_t* rows[] = {u->input_source_ndi_btn, u->input_source_uvc_btn,
                            u->input_source_media_btn, u->input_settings_btn,
                            u->input_source_back_btn};
        w::show(u->input_source_media_btn, false);
        w::show(u->input_source_media_radio_img, false);
        w::group_set(rows, 5);
        // Focus starts on the current source's row: an input on the USB camera starts on the
        // camera row, and an unlisted type on NDI.
        const int type = input_port_type_get(input);
        lv_obj_t* focus = type == kPortUsbCamera ? u->input_source_uvc_btn
                          : type == kPortMedia   ? u->input_source_media_btn
                                                 : u->input_source_ndi_btn;
        if (focus) lv_group_focus_obj(focus);
        g_input.current_input = input;
    } else if (item == u->input_foreground_btn) {
        lv_obj_t* rows[] = {u->input_foreground_enable_btn, u->input_foreground_graphic_btn,
                            u->input_foreground_back_btn};
        w::group_set(rows, 3);
    } else if (item == u->input_background_btn || item == u->input_overlay_btn) {
        // Background and overlay use the same rows; the handlers tell them apart by current_item.
        lv_obj_t* rows[] = {u->input_background_enable_btn, u->input_background_graphic_btn,
                            u->input_background_back_btn};
        w::group_set(rows, 3);
    }
}

// Enters the current item's panel with its selected look (a row touched at menu level).
void enter_from_menu() {
    // Once inside a panel nothing is done, so a click on a row does not rebuild the group and move
    // the focus.
    if (g_input.in_subpage || !g_input.current_item) return;
    menu_restyle();
    w::style_selected(g_input.current_item);
    panel_enter(g_input.current_item);
}

void load(lv_obj_t** target, bool built_flag_del, ScreenBuilder builder) {
    ScreenSet* u = input_ui();
    load_screen_animated(u, target, built_flag_del, &u->input_scr_del, builder,
                         LV_SCR_LOAD_ANIM_NONE, 0, 0, false, false);
}

}  // namespace

void page_input_menu_focus(lv_obj_t* item) {
    lv_obj_t* b[kMenuCount];
    input_menu_buttons(b);
    for (lv_obj_t* o : b)
        w::state_clear(o);
    if (!item) item = input_ui()->input_in1_btn;
    g_input.current_item = item;
    g_input.in_subpage = 0;
    w::group_set(b, kMenuCount);
    // Uses the parameter, not current_item: LVGL focuses the first object added to an empty group,
    // and that event can have changed current_item by now.
    if (item) lv_group_focus_obj(item);
}

void page_input_menu_event(lv_event_t* e) {
    lv_obj_t* target = lv_event_get_target(e);
    const lv_event_code_t code = lv_event_get_code(e);
    // Set for whatever event arrives, so this handler belongs on menu buttons alone.
    g_input.current_item = target;
    std::printf("obj inex=%d,code =%d\r\n", static_cast<int>(lv_obj_get_index(target)), code);
    if (code == LV_EVENT_FOCUSED) {
        panel_show(target);
    } else if (code == LV_EVENT_CLICKED) {
        // Clears the earlier selection first, so that one button at a time looks selected.
        menu_restyle();
        w::style_selected(target);
        panel_enter(target);
    }
}

// current_item still names the panel's button, so leaving IN5's panel puts the focus back on IN5.
void page_input_panel_back() {
    menu_restyle();
    page_input_menu_focus(g_input.current_item);
}

void page_input_rows_focus_ring() {
    ScreenSet* u = input_ui();
    for (lv_obj_t* o :
         {u->input_hdmi_1_btn, u->input_hdmi_2_btn, u->input_hdmi_back_btn, u->input_source_ndi_btn,
          u->input_source_uvc_btn, u->input_source_media_btn, u->input_source_back_btn,
          u->input_background_enable_btn, u->input_background_graphic_btn,
          u->input_background_back_btn, u->input_foreground_enable_btn,
          u->input_foreground_graphic_btn, u->input_foreground_back_btn, u->input_settings_btn})
        gui_style_focus_ring(o);
}

void page_input_screen_loaded() {
    menu_restyle();
    page_input_rows_focus_ring();
    // Must come before panel_show: it replaces a null current_item with IN1.
    page_input_menu_focus(g_input.current_item);
    panel_show(g_input.current_item);
    if (g_input.return_focus) {
        // Rebuilds the row group and may pick its own focus, so the saved row is focused after it.
        panel_enter(g_input.current_item);
        w::style_selected(g_input.current_item);
        lv_group_focus_obj(g_input.return_focus);
        g_input.return_focus = nullptr;
    }
}

void page_input_screen_unloaded() {
    // Leaving from menu level forgets the item and the next visit starts at IN1; leaving from a
    // panel keeps it for the return.
    if (!g_input.in_subpage) g_input.current_item = nullptr;
    g_input.in_subpage = 0;
}

void page_input_source_set(int input, int type) {
    if (input == 0 || input == 1) {
        input_port_type_set(input, type);
        // The cloud calls this too: the mixer gets the input's HDMI pair on every call, and only
        // the panel of this input is redrawn (its display sends the pair).
        if (screen_active() && g_input.current_input == input)
            connector_display(input);
        else
            input_group_select_send(input);
        return;
    }
    if (input != 4 && input != 5) return;
    // Input 4 goes with decoder 0, input 5 with decoder 1.
    const int decoder = input == 4 ? 0 : 1;
    if (type == kPortUsbCamera) {
        // There is one USB camera: the cloud reaches this too, so the rule holds here, not only
        // in the disabled row.
        if (input_port_type_problem(input, type)) return;
        // Comes after the camera check, so a refused request leaves the NDI decoder running.
        if (input_port_type_get(input) == kPortNdi && page_input_ndi_decoder_enabled(decoder))
            page_input_ndi_decoder_enable_set(decoder, 0);
        input_port_type_set(input, kPortUsbCamera);
    } else if (type == kPortNdi) {
        // The old type is tested before it is overwritten, so the camera stream is switched off
        // just when this input was using it.
        if (input_port_type_get(input) == kPortUsbCamera)
            stream_control_send_cmd_uvc_switch(static_cast<uint8_t>(decoder), false);
        input_port_type_set(input, kPortNdi);
    } else {
        return;
    }
    if (screen_active() && g_input.current_input == input) source_display(input);
}

void page_input_source_row(lv_obj_t* row) {
    // A touch can reach a row while the menu still holds the focus group; the row has to be in the
    // group before it can be focused.
    enter_from_menu();
    if (row) lv_group_focus_obj(row);
    // A layer item has no input and falls back to input 0.
    const int input = input_of(g_input.current_item) < 0 ? 0 : input_of(g_input.current_item);
    ScreenSet* u = input_ui();
    // Row position gives the type: with IN2 current, the second HDMI row stores type 1 for input
    // 1, the connector labelled HDMI 4.
    if (row == u->input_hdmi_1_btn || row == u->input_source_ndi_btn) {
        page_input_source_set(input, 0);
    } else if (row == u->input_hdmi_2_btn || row == u->input_source_uvc_btn) {
        page_input_source_set(input, 1);
    } else if (row == u->input_source_media_btn && (input == 0 || input == 1)) {
        input_port_type_set(input, kPortMedia);
        connector_display(input);
    }
}

// Kind 0 does nothing here; the background's switch goes through page_input_bg_enable_show.
void page_input_layer_switch_show(int kind) {
    ScreenSet* u = input_ui();
    if (kind == 1) {
        const int index = logo_index_get();
        // Also stores the logo's size again from its picture; the library has ten, so a higher
        // index has none to measure.
        if (index <= 10) page_img_lib_size_load(1, index);
        w::checked(u->input_foreground_enable_sw, logo_enable_get() != 0);
    } else if (kind == 2) {
        w::checked(u->input_background_enable_sw, still_enable_get() != 0);
    }
}

void page_input_layer_toggle(lv_obj_t*) {
    enter_from_menu();
    ScreenSet* u = input_ui();
    if (g_input.current_item == u->input_background_btn) {
        bg_enable_set(bg_enable_get() ? 0 : 1);
        // Reads the state back after setting it, so the switch shows what the layer reports and
        // not what was asked.
        w::checked(u->input_background_enable_sw, bg_enable_get() != 0);
    } else if (g_input.current_item == u->input_foreground_btn) {
        logo_enable_set(logo_enable_get() ? 0 : 1);
        page_input_layer_switch_show(1);
    } else if (g_input.current_item == u->input_overlay_btn) {
        still_enable_set(still_enable_get() ? 0 : 1);
        page_input_layer_switch_show(2);
    }
}

// layer_kind has to be set before the load, since the image library chooses its list from it.
void page_input_graphic_open(lv_obj_t*) {
    ScreenSet* u = input_ui();
    if (g_input.current_item == u->input_foreground_btn) {
        g_input.layer_kind = 1;
        g_input.return_focus = u->input_foreground_graphic_btn;
    } else if (g_input.current_item == u->input_overlay_btn) {
        g_input.layer_kind = 2;
        g_input.return_focus = u->input_background_graphic_btn;
    } else {
        g_input.layer_kind = 0;
        g_input.return_focus = u->input_background_graphic_btn;
    }
    // Makes the unload step keep current_item, which the return needs to reopen the same panel.
    g_input.in_subpage = 1;
    load(&u->img_lib_scr, u->img_lib_scr_del, setup_screen_img_lib);
}

void page_input_settings_btn() {
    ScreenSet* u = input_ui();
    const int input = input_of(g_input.current_item);
    if (input == 0 || input == 1) {
        // Menu level makes the unload step forget the item, so the next visit starts at IN1.
        g_input.in_subpage = 0;
        page_custom_format_open(0);
    } else if (input == 4 || input == 5) {
        g_input.in_subpage = 1;
        if (input_port_type_get(input) != kPortNdi) return;
        g_input.return_focus = u->input_source_ndi_btn;
        load(&u->ndi_decoder_scr, u->ndi_decoder_scr_del, setup_screen_ndi_decoder);
    }
}

int page_input_layer_kind_get() {
    // C++ keeps the sign in %, so 3 is added and the remainder taken again: -1 gives 2, 4 gives 1.
    return ((g_input.layer_kind % 3) + 3) % 3;
}

int page_input_current_input_get() {
    return g_input.current_input;
}

bool page_input_position_is_shown() {
    return screen_active() && obj_is_visible(input_ui()->input_foreground_cont);
}

// Direction 1 adds and any other value subtracts: direction 0 with amount 5 shifts by -5. The
// label is then rewritten from the stored position.
void page_logo_nudge_x(int direction, int amount) {
    page_logo_shift(LogoAxis::X, direction == 1 ? amount : -amount);
    logo_position_labels();
}

void page_logo_nudge_y(int direction, int amount) {
    page_logo_shift(LogoAxis::Y, direction == 1 ? amount : -amount);
    logo_position_labels();
}

// Also drops the widget pointers, which must not outlive their widgets.
void page_input_reset() {
    g_input = InputPageState{};
}

// Moves relative to the stored position and leaves the labels alone; the nudge functions refresh
// them.
void page_logo_shift(LogoAxis axis, int delta) {
    if (axis == LogoAxis::X)
        logo_pos_x_set(logo_pos_x_get() + delta);
    else
        logo_pos_y_set(logo_pos_y_get() + delta);
}

LogoPoint page_logo_position_pass(int x, int y) {
    return {x, y};
}

// Leaves focus and level as they are, but for IN1 or IN2 sends the HDMI pair again.
void page_input_panel_reshow() {
    panel_show(g_input.current_item);
}

void page_input_current_input_set(int input) {
    g_input.current_input = input;
}

// Stores the kind unreduced and returns the multiple of three below it: 5 gives 3, -1 gives -3.
int page_input_layer_kind_set(int kind) {
    g_input.layer_kind = kind;
    const int in_group = ((kind % 3) + 3) % 3;
    return kind - in_group;
}

void page_input_bg_enable_show(int kind) {
    const int on = kind == 2 ? still_enable_get() : bg_enable_get();
    w::checked(input_ui()->input_background_enable_sw, on != 0);
}

// Sets no return_focus, so unless one is pending the return lands on the menu with the same item
// focused.
void page_input_settings_open(int which) {
    g_input.in_subpage = 1;
    ScreenSet* u = input_ui();
    if (which == 0) load(&u->ndi_decoder_scr, u->ndi_decoder_scr_del, setup_screen_ndi_decoder);
}
