// SETTINGS screen: the menu of ten items on the lower left (1829 px of content that scrolls, its
// scrollbar always shown) and eleven detail panels at one place on the lower right. All panels
// but reset and cloud are hidden at build, so the cloud panel (created last) covers the reset
// panel until the page code shows the focused item's panel.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"
#include "panelui/gui/screens/screen_setting_panels.h"

using namespace screen_kit;

namespace setting_kit {

namespace {
// Selector for local styles on the main part in the default state. A local style wins over the
// theme, and a second write of the same property replaces the first, so the helpers below call a
// general recipe and then set only what differs.
constexpr lv_style_selector_t kSettingMain = LV_PART_MAIN | LV_STATE_DEFAULT;
}

// All eleven detail panels are made here and share one rectangle: 960 by 540 px from (960, 540),
// so it ends at x 1920 and y 1080, right beside the menu at (0, 540). As they overlap fully, the
// one created last is on top of those not hidden. The scrollbar mode decides only whether the bar
// is drawn.
lv_obj_t* detail_panel(lv_obj_t*& field, lv_obj_t* scr, lv_scrollbar_mode_t scrollbar,
                       bool hidden) {
    return panel(field, scr, 960, 540, 960, 540, scrollbar, hidden);
}

// The size is fixed at 872 by 140. Switches, chevrons, radio pictures and number boxes that seem
// to lie in a row are its siblings, placed in the parent's coordinates and created after it so
// that they are drawn above. Moving a row therefore means moving them too.
lv_obj_t* row(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
              lv_coord_t y, const char* text, uint32_t bg) {
    return row_btn(field, label_field, parent, x, y, 872, 140, bg, text);
}

// A plain surface without border or scrollbar. Border and radius are set after the panel recipe
// has run, so these values win. Some callers use the result as parent of a whole view (cloud,
// reset); others only lay it under siblings (fan speed, year, update status).
lv_obj_t* backdrop(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                   lv_coord_t h, lv_coord_t radius, uint32_t bg) {
    lv_obj_t* b = panel(field, parent, x, y, w, h, LV_SCROLLBAR_MODE_OFF, false, bg);
    lv_obj_set_style_border_width(b, 0, kSettingMain);
    lv_obj_set_style_radius(b, radius, kSettingMain);
    return b;
}

// Takes the size and both pictures from the caller, because each place needs its own: 66 by 90 in
// the year row, 42 by 56 in the time zone row, 58 by 71 in the time zone panel. screen_kit has a
// function of the same name, so callers write the namespace.
lv_obj_t* chevron(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                  lv_coord_t y, lv_coord_t w, lv_coord_t h, const lv_img_dsc_t* released,
                  const lv_img_dsc_t* pressed) {
    return imgbtn(field, label_field, parent, x, y, w, h, released, pressed, &font_ui_12, true);
}

// Width and height stand last so that a caller can leave them to the defaults of the declaration;
// the time zone panel's Confirm button passes its own 373 by 107.
lv_obj_t* pill(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
               lv_coord_t y, const char* text, uint32_t bg, const lv_font_t* font, lv_coord_t w,
               lv_coord_t h) {
    return btn(field, label_field, parent, x, y, w, h, bg, 60, kWhite, font, text);
}

lv_obj_t* value_box(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                    lv_coord_t y, lv_coord_t w, lv_coord_t h, const char* text) {
    return btn(field, label_field, parent, x, y, w, h, 0x141414, 45, kWhite, &font_ui_48, text);
}

// Texts of any length start at the same x, which keeps columns straight. The label is returned so
// that callers can add letter spacing or another colour.
lv_obj_t* left_label(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                     lv_coord_t h, const char* text, const lv_font_t* font) {
    lv_obj_t* l = label(field, parent, x, y, w, h, text, kWhite, font);
    text_align(l, LV_TEXT_ALIGN_LEFT);
    return l;
}

lv_obj_t* step_imgbtn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                      lv_coord_t y, const lv_img_dsc_t* released, const lv_img_dsc_t* pressed) {
    lv_obj_t* b =
        imgbtn(field, label_field, parent, x, y, 100, 100, released, pressed, &font_ui_40, true);
    // The checked states get the same two pictures, so the button looks the same whether or not it
    // is checked. The image button stores the descriptor pointers, not copies, so the pictures
    // must live as long as the button.
    lv_imgbtn_set_src(b, LV_IMGBTN_STATE_CHECKED_RELEASED, nullptr, released, nullptr);
    lv_imgbtn_set_src(b, LV_IMGBTN_STATE_CHECKED_PRESSED, nullptr, pressed, nullptr);
    return b;
}

lv_obj_t* invisible_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                        lv_coord_t y, lv_coord_t w, lv_coord_t h, lv_align_t label_align) {
    lv_obj_t* b = transparent_btn(field, label_field, parent, x, y, w, h, 5, &font_ui_40);
    // label_field is a reference that the line above has just filled, so this aligns the new
    // label. Before that call it would hold null or a stale pointer.
    lv_obj_align(label_field, label_align, 0, 0);
    return b;
}

}  // namespace setting_kit

using namespace setting_kit;

namespace {

// Fixes x at 804 for all ten menu arrows, inside the rows' right edge at 44 + 872 = 916. It names
// screen_kit because setting_kit's chevron, which wants a size and pictures, is visible here as
// well.
void menu_chevron(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t y) {
    screen_kit::chevron(field, label_field, parent, 804, y);
}

// Items on rows about 172 px apart from y 135; the chevrons sit at their right ends. Language
// is created third although it is the first item.
void build_menu(ScreenSet* ui) {
    // The panel is 540 px high, while the last row ends at 1689 + 140 = 1829, so the remaining
    // 1289 px are reached by scrolling.
    lv_obj_t* m = panel(ui->setting_main_cont, ui->setting_scr, 0, 540, 960, 540,
                        LV_SCROLLBAR_MODE_ON, false);
    back_btn(ui->setting_back_btn, ui->setting_back_btn_label, m, 24, 29);
    title_label(ui->setting_title_label, m, 321, 43, 323, 48, "SETTINGS");
    row(ui->setting_version_item_btn, ui->setting_version_item_btn_label, m, 44, 307,
        "  Device Version");
    row(ui->setting_cloud_item_btn, ui->setting_cloud_item_btn_label, m, 44, 480, "  ZEL Cloud");
    // The one row here that passes a background; the other nine take the default of row.
    row(ui->setting_language_item_btn, ui->setting_language_item_btn_label, m, 44, 135,
        "  Language", kRowLight);
    row(ui->setting_ip_item_btn, ui->setting_ip_item_btn_label, m, 44, 651, "  IP Setting");
    // Each arrow's y lies 41 to 47 px below the y of its row, here 348 for the row at 307. An
    // arrow must be created after its row, or the row would cover it.
    menu_chevron(ui->setting_version_arrow_imgbtn, ui->setting_version_arrow_imgbtn_label, m, 348);
    menu_chevron(ui->setting_language_arrow_imgbtn, ui->setting_language_arrow_imgbtn_label, m,
                 179);
    menu_chevron(ui->setting_cloud_arrow_imgbtn, ui->setting_cloud_arrow_imgbtn_label, m, 525);
    menu_chevron(ui->setting_ip_arrow_imgbtn, ui->setting_ip_arrow_imgbtn_label, m, 696);
    row(ui->setting_time_item_btn, ui->setting_time_item_btn_label, m, 44, 826, "  Time Setting");
    row(ui->setting_fan_item_btn, ui->setting_fan_item_btn_label, m, 44, 999, "  Fan Speed");
    row(ui->setting_tbar_item_btn, ui->setting_tbar_item_btn_label, m, 44, 1170,
        "  T-BAR Correction");
    row(ui->setting_button_test_item_btn, ui->setting_button_test_item_btn_label, m, 44, 1345,
        "  Button Test");
    row(ui->setting_update_item_btn, ui->setting_update_item_btn_label, m, 44, 1518, "  Update");
    row(ui->setting_reset_item_btn, ui->setting_reset_item_btn_label, m, 47, 1689, "  Reset");
    menu_chevron(ui->setting_time_arrow_imgbtn, ui->setting_time_arrow_imgbtn_label, m, 868);
    menu_chevron(ui->setting_fan_arrow_imgbtn, ui->setting_fan_arrow_imgbtn_label, m, 1044);
    menu_chevron(ui->setting_tbar_arrow_imgbtn, ui->setting_tbar_arrow_imgbtn_label, m, 1217);
    menu_chevron(ui->setting_button_test_arrow_imgbtn, ui->setting_button_test_arrow_imgbtn_label,
                 m, 1390);
    menu_chevron(ui->setting_update_arrow_imgbtn, ui->setting_update_arrow_imgbtn_label, m, 1564);
    menu_chevron(ui->setting_reset_arrow_imgbtn, ui->setting_reset_arrow_imgbtn_label, m, 1734);
}

}  // namespace

void setting_build_language_panel(ScreenSet* ui) {
    lv_obj_t* p =
        detail_panel(ui->setting_language_cont, ui->setting_scr, LV_SCROLLBAR_MODE_OFF, true);
    back_btn(ui->setting_language_back_btn, ui->setting_language_back_btn_label, p, 24, 29);
    // Chinese is created first but stands below English.
    row(ui->setting_chinese_btn, ui->setting_chinese_btn_label, p, 42, 350, "  简体中文",
        kRowLight);
    row(ui->setting_english_btn, ui->setting_english_btn_label, p, 42, 170, "  English");
    title_label(ui->setting_language_title_label, p, 182, 23, 600, 48, "Language");
    // The choice is shown by pictures alone, each 30 px below the y of its row (200 for the row at
    // 170). The build marks English without reading any setting, so other code has to swap the two
    // pictures when Chinese is active.
    radio_img(ui->setting_english_radio_img, p, 782, 200, &img_radio_on);
    radio_img(ui->setting_chinese_radio_img, p, 782, 380, &img_radio_off);
}

void setting_build_version_panel(ScreenSet* ui) {
    lv_obj_t* p =
        detail_panel(ui->setting_version_cont, ui->setting_scr, LV_SCROLLBAR_MODE_OFF, true);
    // Captions start at x 72 and values at x 300, and both labels of a line share the same y. The
    // value texts are placeholders that give no information about the device.
    left_label(ui->setting_sn_caption_label, p, 72, 163, 200, 40, "SN", &font_ui_40);
    left_label(ui->setting_mac_caption_label, p, 72, 231, 200, 40, "MAC", &font_ui_40);
    left_label(ui->setting_video_caption_label, p, 72, 306, 200, 40, "VIDEO", &font_ui_40);
    left_label(ui->setting_mcu_caption_label, p, 72, 380, 200, 40, "MCU", &font_ui_40);
    left_label(ui->setting_app_caption_label, p, 72, 456, 200, 40, "APP", &font_ui_40);
    letter_space(left_label(ui->setting_sn_value_label, p, 300, 163, 520, 40, "N/A", &font_ui_40),
                 2);
    letter_space(left_label(ui->setting_mac_value_label, p, 300, 231, 520, 40, "ff:ff:ff:ff:ff:ff",
                            &font_ui_40),
                 2);
    letter_space(
        left_label(ui->setting_video_value_label, p, 300, 306, 520, 40, "V0.00", &font_ui_40), 2);
    letter_space(
        left_label(ui->setting_mcu_value_label, p, 300, 380, 520, 40, "V0.00", &font_ui_40), 2);
    letter_space(
        left_label(ui->setting_app_value_label, p, 300, 456, 520, 36, "V0.00", &font_ui_40), 2);
    // Invisible, over the APP row: a long press looks for an update file on a USB disk.
    lv_obj_t* usb = invisible_btn(ui->setting_usb_update_btn, ui->setting_usb_update_btn_label, p,
                                  269, 439, 629, 70, LV_ALIGN_LEFT_MID);
    // Text alignment is an inherited style property, so setting it on the button reaches its label
    // unless the label has its own. The button is created after the APP labels and therefore lies
    // above them and receives the press.
    text_align(usb, LV_TEXT_ALIGN_LEFT);
    title_label(ui->setting_version_title_label, p, 248, 43, 459, 48, "Device Version");
    back_btn(ui->setting_version_back_btn, ui->setting_version_back_btn_label, p, 24, 29);
}

void setting_build_cloud_panel(ScreenSet* ui) {
    lv_obj_t* p =
        detail_panel(ui->setting_cloud_cont, ui->setting_scr, LV_SCROLLBAR_MODE_OFF, false);
    // The cloud panel holds three views that overlap: offline, verification code and bound
    // account. Only this one is hidden at build; the children follow their view, so hiding or
    // showing the container is enough to switch.
    lv_obj_t* off = backdrop(ui->setting_cloud_offline_cont, p, 63, 147, 845, 311, 0, kPanelBg);
    lv_obj_add_flag(off, LV_OBJ_FLAG_HIDDEN);
    lv_obj_t* alert = left_label(ui->setting_no_internet_label, off, 323, 115, 366, 48,
                                 "No Internet", &font_ui_48);
    // Replaces the white that left_label has just set. LV_PART_MAIN alone is the same selector as
    // kSettingMain, since the default state adds no bits.
    lv_obj_set_style_text_color(alert, lv_color_hex(0xF00000), LV_PART_MAIN);
    img(ui->setting_no_internet_img, off, 228, 99, 83, 83, &img_setting_alert, true);

    lv_obj_t* code = backdrop(ui->setting_cloud_code_cont, p, 138, 10, 789, 512, 0, kPanelBg);
    label(ui->setting_cloud_code_caption_label, code, 76, 185, 519, 48, "Verification Code", kWhite,
          &font_ui_40);
    label(ui->setting_cloud_code_label, code, 223, 298, 231, 48, "000000", kAccent, &font_ui_48);
    // Right-aligned, ending at 575 + 98 = 673, with the "s" starting at 687. The 14 px gap so
    // stays the same when the count drops from two digits to one.
    text_align(
        label(ui->setting_cloud_countdown_label, code, 575, 36, 98, 40, "90", kWhite, &font_ui_40),
        LV_TEXT_ALIGN_RIGHT);
    left_label(ui->setting_cloud_seconds_label, code, 687, 36, 48, 40, "s", &font_ui_40);

    // Created after the code view and also visible at build. It spans x 134 to 861 and the code
    // view 138 to 927, so it covers all but the right 66 px of that view until one of them is
    // hidden.
    lv_obj_t* bound = backdrop(ui->setting_cloud_bound_cont, p, 134, 10, 727, 516, 0, kPanelBg);
    pill(ui->setting_cloud_rebind_btn, ui->setting_cloud_rebind_btn_label, bound, 395, 360,
         "Rebind", kAccent, &font_ui_40);
    pill(ui->setting_cloud_cancel_btn, ui->setting_cloud_cancel_btn_label, bound, 31, 360, "Cancel",
         kGreyButton, &font_ui_40);
    label(ui->setting_cloud_bound_label, bound, 53, 123, 611, 48, "Device Bound", kAccent,
          &font_ui_48);
    label(ui->setting_cloud_account_label, bound, 29, 252, 666, 44, "ZEL cloud account:xxxxxxx",
          kWhite, &font_ui_40);
    back_btn(ui->setting_cloud_back_btn, ui->setting_cloud_back_btn_label, p, 23, 29);
}

void setup_screen_setting(ScreenSet* ui) {
    // Static, so that it outlives this call; a later build of the screen uses the same storage
    // again.
    static HeaderPoints points;
    // Must come first: it fills ui->setting_scr, which the menu and all panel builders read as
    // their parent.
    lv_obj_t* scr = screen(ui->setting_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, setting), scr, points);
    build_menu(ui);
    setting_build_language_panel(ui);
    setting_build_version_panel(ui);
    setting_build_fan_panel(ui);
    setting_build_tbar_panel(ui);
    setting_build_button_test_panel(ui);
    setting_build_reset_panel(ui);
    setting_build_update_panel(ui);
    setting_build_ip_panel(ui);
    setting_build_time_panel(ui);
    setting_build_time_zone_panel(ui);
    setting_build_cloud_panel(ui);
    // Computes positions and sizes now instead of at the next refresh, so the binder already finds
    // valid coordinates.
    lv_obj_update_layout(scr);
    // Runs last because a binder needs the widgets to exist. Until their builder has run, the
    // fields hold null or pointers from an earlier build.
    bind_events_setting(ui);
}
