// SETTINGS detail panels that serve the hardware and maintenance: fan speed, T-bar correction,
// button test, factory reset and firmware update.
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"
#include "panelui/gui/screens/screen_setting_panels.h"

using namespace screen_kit;
using namespace setting_kit;

namespace {

// Main part, default state: the surface of a widget. The arc and the spinner also style their
// indicator part, which needs a selector of its own.
constexpr lv_style_selector_t kDeviceMain = LV_PART_MAIN | LV_STATE_DEFAULT;

// Each separator keeps its own two points; toolkit lines keep the pointer. The points reach x 872
// in an 850 px object, so the line's far end is clipped.
lv_point_t g_tbar_points[3][2] = {{{872, 3}, {0, 0}}, {{872, 3}, {0, 0}}, {{872, 3}, {0, 0}}};

// Draws from (0, 0) to (872, 3), so the line drops 3 px over its length, almost level. The caller
// must pass points that live as long as the line and that no other line changes, hence one pair
// for each separator.
void separator(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t y, lv_point_t* points) {
    lv_obj_t* l = lv_line_create(parent);
    field = l;
    lv_line_set_points(l, points, 2);
    lv_obj_set_pos(l, 50, y);
    // The size is set by hand; otherwise the object would take its size from the points. It spans
    // x 50 to 900, inside the steps panel's 43 to 913.
    lv_obj_set_size(l, 850, 3);
    base_style_line(l, 0x757575);
    lv_obj_set_style_line_width(l, 2, kDeviceMain);
    lv_obj_set_style_line_rounded(l, true, kDeviceMain);
}

// A full grey ring from 12 o'clock with a green part for the progress. It only shows a value:
// not clickable and in no group, so neither a drag nor the encoder can change it.
void progress_arc(lv_obj_t*& field, lv_obj_t* parent) {
    lv_obj_t* a = lv_arc_create(parent);
    field = a;
    lv_arc_set_mode(a, LV_ARC_MODE_NORMAL);
    // Range and background angles together turn a value into an angle: 0 to 100 is spread over 360
    // degrees, so the value 20 below gives a green part of 72 degrees.
    lv_arc_set_range(a, 0, 100);
    lv_arc_set_bg_angles(a, 0, 360);
    lv_arc_set_value(a, 20);
    // Arc angles count clockwise from 3 o'clock, so a rotation of 270 moves the start to 12
    // o'clock.
    lv_arc_set_rotation(a, 270);
    lv_obj_clear_flag(a, LV_OBJ_FLAG_CLICKABLE);
    lv_group_remove_obj(a);
    lv_obj_set_pos(a, 366, 22);
    lv_obj_set_size(a, 150, 150);
    lv_obj_set_style_bg_opa(a, 0, kDeviceMain);
    lv_obj_set_style_border_width(a, 0, kDeviceMain);
    lv_obj_set_style_arc_width(a, 20, kDeviceMain);
    lv_obj_set_style_arc_opa(a, 255, kDeviceMain);
    // The main part is the grey ring; the indicator, styled below with the same width of 20, is
    // the green part. Different widths would leave the two rings out of line.
    lv_obj_set_style_arc_color(a, lv_color_hex(0x95979E), kDeviceMain);
    lv_obj_set_style_radius(a, 6, kDeviceMain);
    lv_obj_set_style_pad_all(a, 0, kDeviceMain);
    lv_obj_set_style_shadow_width(a, 0, kDeviceMain);
    const lv_style_selector_t ind = LV_PART_INDICATOR | LV_STATE_DEFAULT;
    lv_obj_set_style_arc_width(a, 20, ind);
    lv_obj_set_style_arc_opa(a, 255, ind);
    lv_obj_set_style_arc_color(a, lv_color_hex(0x32FF00), ind);
    const lv_style_selector_t knob = LV_PART_KNOB | LV_STATE_DEFAULT;
    // The knob is made invisible by opacity 0 and gets no padding, so no handle shows at the end
    // of the green part.
    lv_obj_set_style_bg_opa(a, 0, knob);
    lv_obj_set_style_pad_all(a, 0, knob);
}

void busy_spinner(lv_obj_t*& field, lv_obj_t* parent) {
    // The arguments are 1000 ms for a turn and 80 degrees for the arc's length. The spinner runs
    // by itself from its creation; no code has to step it.
    lv_obj_t* s = lv_spinner_create(parent, 1000, 80);
    field = s;
    lv_obj_set_pos(s, 384, 323);
    lv_obj_set_size(s, 180, 180);
    lv_obj_set_style_pad_all(s, 0, kDeviceMain);
    lv_obj_set_style_bg_opa(s, 0, kDeviceMain);
    lv_obj_set_style_arc_width(s, 24, kDeviceMain);
    lv_obj_set_style_arc_opa(s, 255, kDeviceMain);
    lv_obj_set_style_arc_color(s, lv_color_hex(0xD5D6DE), kDeviceMain);
    lv_obj_set_style_shadow_width(s, 0, kDeviceMain);
    // The moving blue part over the light grey ring. It repeats the ring's width of 24 so that it
    // covers the ring exactly.
    const lv_style_selector_t ind = LV_PART_INDICATOR | LV_STATE_DEFAULT;
    lv_obj_set_style_arc_width(s, 24, ind);
    lv_obj_set_style_arc_opa(s, 255, ind);
    lv_obj_set_style_arc_color(s, lv_color_hex(0x2195F6), ind);
}

}  // namespace

void setting_build_fan_panel(ScreenSet* ui) {
    lv_obj_t* p = detail_panel(ui->setting_fan_cont, ui->setting_scr, LV_SCROLLBAR_MODE_OFF, true);
    // Only a surface: the two step buttons, the value and the "Speed" caption are its siblings and
    // must be created later to be seen. Its middle is at y 350 + 70 = 420, which is also the
    // middle of the minus button, 370 + 50.
    backdrop(ui->setting_fan_speed_row_cont, p, 42, 350, 872, 140, 90, kRowLight);
    step_imgbtn(ui->setting_fan_minus_imgbtn, ui->setting_fan_minus_imgbtn_label, p, 488, 370,
                &img_minus_grey_100, &img_minus_green_100);
    step_imgbtn(ui->setting_fan_plus_imgbtn, ui->setting_fan_plus_imgbtn_label, p, 764, 369,
                &img_plus_green_100, &img_plus_grey_100);
    // Stands between the step buttons: minus ends at x 588, plus starts at 764, and the label
    // fills 612 to 732. The "13" is a placeholder.
    letter_space(
        label(ui->setting_fan_speed_value_label, p, 612, 401, 120, 48, "13", kWhite, &font_ui_48),
        2);
    row(ui->setting_fan_auto_btn, ui->setting_fan_auto_btn_label, p, 44, 157, "  Auto", kRowLight);
    switch_(ui->setting_fan_auto_sw, p, 674, 185);
    title_label(ui->setting_fan_title_label, p, 321, 43, 331, 48, "Fan Speed");
    back_btn(ui->setting_fan_back_btn, ui->setting_fan_back_btn_label, p, 24, 29);
    left_label(ui->setting_fan_speed_label, p, 84, 400, 331, 48, "Speed", &font_ui_40);
    // font_latin_48 holds the degree sign.
    letter_space(left_label(ui->setting_temp_unit_label, p, 854, 52, 60, 48, "°C", &font_latin_48),
                 2);
    // The box ends at x 846, and the unit starts at 854. With the text right-aligned, the digits
    // stay 8 px from the unit whether the number has one digit or more.
    lv_obj_t* temp =
        label(ui->setting_temp_value_label, p, 746, 52, 100, 42, "20", 0x00FF39, &font_ui_48);
    letter_space(temp, 2);
    text_align(temp, LV_TEXT_ALIGN_RIGHT);
}

// Steps 1 to 4 from top to bottom, step 2's label created first; the switches and invisible
// buttons over the right half of steps 2 and 4.
void setting_build_tbar_panel(ScreenSet* ui) {
    lv_obj_t* p = detail_panel(ui->setting_tbar_cont, ui->setting_scr, LV_SCROLLBAR_MODE_OFF, true);
    lv_obj_t* steps = panel(ui->setting_tbar_steps_cont, p, 43, 132, 870, 395,
                            LV_SCROLLBAR_MODE_OFF, false, kRow);
    // Border and background are translucent, 143 and 153 of 255 (about 56 and 60 percent). These
    // local styles come after the panel recipe and replace what it set for them.
    lv_obj_set_style_border_opa(steps, 143, kDeviceMain);
    lv_obj_set_style_border_color(steps, lv_color_hex(kRow), kDeviceMain);
    lv_obj_set_style_radius(steps, 40, kDeviceMain);
    lv_obj_set_style_bg_opa(steps, 153, kDeviceMain);
    back_btn(ui->setting_tbar_back_btn, ui->setting_tbar_back_btn_label, p, 24, 29);
    title_label(ui->setting_tbar_title_label, p, 229, 43, 515, 48, "T-Bar Correction");
    // The step texts, switches, buttons and separators are children of the detail panel, not of
    // the steps panel. They use the detail panel's coordinates and show above the steps panel
    // because they are created after it.
    left_label(ui->setting_tbar_step2_label, p, 100, 260, 399, 40, "Step 2 : Turn On", &font_ui_40);
    left_label(ui->setting_tbar_step1_label, p, 100, 168, 729, 40, "Step 1 : Push T-Bar to Bottom",
               &font_ui_40);
    left_label(ui->setting_tbar_step3_label, p, 100, 357, 705, 40, "Step 3 : Push T-Bar to Top",
               &font_ui_40);
    left_label(ui->setting_tbar_step4_label, p, 100, 449, 399, 40, "Step 4 : Turn On", &font_ui_40);
    // Spans x 443 to 893 and y 438 to 510, much larger than the switch, so a press beside the
    // switch still hits something. The switch follows in creation order and so lies above the
    // button; step 2 is built the same way.
    invisible_btn(ui->setting_tbar_step4_btn, ui->setting_tbar_step4_btn_label, p, 443, 438, 450,
                  72, LV_ALIGN_CENTER);
    switch_(ui->setting_tbar_step4_sw, p, 660, 432);
    invisible_btn(ui->setting_tbar_step2_btn, ui->setting_tbar_step2_btn_label, p, 442, 247, 450,
                  72, LV_ALIGN_CENTER);
    switch_(ui->setting_tbar_step2_sw, p, 659, 243);
    // The three lines fall into the gaps between the step texts: step 1 ends at y 208 and step 2
    // starts at 260, with the line at 227. They also stay clear of the two invisible buttons.
    separator(ui->setting_tbar_line_1, p, 227, g_tbar_points[0]);
    separator(ui->setting_tbar_line_2, p, 336, g_tbar_points[1]);
    separator(ui->setting_tbar_line_3, p, 418, g_tbar_points[2]);
    // Empty at build, so nothing shows until a result is written. It sits at y 88 to 128, just
    // above the steps panel at 132.
    label(ui->setting_tbar_result_label, p, 195, 88, 588, 40, "", kAccent, &font_ui_40);
}

void setting_build_button_test_panel(ScreenSet* ui) {
    lv_obj_t* p =
        detail_panel(ui->setting_button_test_cont, ui->setting_scr, LV_SCROLLBAR_MODE_OFF, true);
    back_btn(ui->setting_button_test_back_btn, ui->setting_button_test_back_btn_label, p, 24, 29);
    title_label(ui->setting_button_test_title_label, p, 310, 43, 350, 48, "Button Test");
    label(ui->setting_key_pressed_label, p, 342, 453, 280, 67, "Key pressed", kWhite, &font_ui_40);
    // Empty until a key name is written into it. The box of 731 by 228 leaves room for the large
    // 64 font.
    letter_space(
        label(ui->setting_key_name_label, p, 114, 186, 731, 228, "", kAccent, &font_latin_64), 2);
}

// The progress view (arc at 20, completion text) is shown and the confirmation view hidden at
// build; the page code swaps them. No back button: No leads back to the menu.
void setting_build_reset_panel(ScreenSet* ui) {
    lv_obj_t* p =
        detail_panel(ui->setting_reset_cont, ui->setting_scr, LV_SCROLLBAR_MODE_OFF, false);
    lv_obj_t* progress = backdrop(ui->setting_reset_progress_cont, p, 38, 144, 880, 348, 60, kRow);
    // Shares its place with the arc: the picture is centred at (443, 102), the arc at (441, 97).
    // The arc is created later and would cover it, so only one of the two should be visible at a
    // time.
    lv_obj_t* done =
        img(ui->setting_reset_done_img, progress, 359, 18, 168, 168, &img_setting_refresh, true);
    lv_obj_add_flag(done, LV_OBJ_FLAG_HIDDEN);
    letter_space(label(ui->setting_reset_status_label, progress, 108, 208, 673, 122,
                       "Reset completed. Please\nrestart the device.", kWhite, &font_ui_40),
                 2);
    progress_arc(ui->setting_reset_arc, progress);
    // Same rectangle as the progress view and created after it, so it would cover that view if
    // both were shown. Its texts and buttons are its children and appear and vanish with it.
    lv_obj_t* confirm = backdrop(ui->setting_reset_confirm_cont, p, 38, 144, 880, 348, 60, kRow);
    lv_obj_add_flag(confirm, LV_OBJ_FLAG_HIDDEN);
    pill(ui->setting_reset_yes_btn, ui->setting_reset_yes_btn_label, confirm, 97, 205, "Yes",
         kAccent, &font_ui_48);
    pill(ui->setting_reset_no_btn, ui->setting_reset_no_btn_label, confirm, 492, 205, "No",
         kGreyButton, &font_ui_48);
    // The question mark is the full-width character, not the ASCII one, so font_ui_48 has to
    // contain that glyph; keep this in mind when the font or the text changes.
    letter_space(label(ui->setting_reset_question_label, confirm, 116, 47, 673, 67,
                       "Are you sure to reset？", kWhite, &font_ui_48),
                 2);
    title_label(ui->setting_reset_title_label, p, 372, 22, 215, 90, "Reset");
}

void setting_build_update_panel(ScreenSet* ui) {
    lv_obj_t* p =
        detail_panel(ui->setting_update_cont, ui->setting_scr, LV_SCROLLBAR_MODE_OFF, true);
    backdrop(ui->setting_update_row_cont, p, 42, 166, 890, 130, 60, kRow);
    back_btn(ui->setting_update_back_btn, ui->setting_update_back_btn_label, p, 23, 28);
    title_label(ui->setting_update_title_label, p, 372, 22, 215, 48, "Update");
    label(ui->setting_update_version_label, p, 372, 108, 215, 42, "V1.20", kWhite, &font_ui_40);
    // A translucent layer over the status row, without an action.
    lv_obj_t* layer = btn(ui->setting_update_row_btn, ui->setting_update_row_btn_label, p, 37, 169,
                          890, 120, kRow, 60, kWhite, &font_ui_48, "");
    // 155 of 255 is about 61 percent, so the row surface below shows through. The cloud picture
    // and the status text are created after this layer and therefore stay above it undimmed.
    lv_obj_set_style_bg_opa(layer, 155, kDeviceMain);
    text_align(layer, LV_TEXT_ALIGN_LEFT);
    // The label is aligned inside its button, not in the panel. With the empty text nothing is
    // seen yet; a text set later starts at the left, halfway up.
    lv_obj_align(ui->setting_update_row_btn_label, LV_ALIGN_LEFT_MID, 0, 0);
    img(ui->setting_update_cloud_img, p, 70, 196, 90, 70, &img_setting_cloud, true);
    label(ui->setting_update_status_label, p, 176, 211, 600, 48, "", kWhite, &font_ui_40);
    pill(ui->setting_update_start_btn, ui->setting_update_start_btn_label, p, 343, 399, "Update",
         kAccent, &font_ui_40);
    // Not hidden on its own, only along with its panel. It spans x 384 to 564 and y 323 to 503
    // and, created last, lies above part of the Update button at (343, 399), so the code that runs
    // the update must decide when it shows.
    busy_spinner(ui->setting_update_spinner, p);
}
