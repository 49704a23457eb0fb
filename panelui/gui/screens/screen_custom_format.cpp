// Custom format screen: a keypad for a custom output format or an input's EDID format. The lower
// panel holds the Enable row (output mode), the three value buttons, the title with its input
// arrows (input mode), the text area with its message line, and the digit keys. Everything is
// visible at build; the page code hides what the current mode does not use.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

// Styles set with this selector apply to the main part only while the object holds the focused
// state. A property with no focused value falls back to the one set for the default state, so each
// look below lists only what must differ or be pinned.
constexpr lv_style_selector_t kFocused = LV_PART_MAIN | LV_STATE_FOCUSED;
constexpr uint32_t kAccent = 0x2FDA64;
constexpr uint32_t kKeyGrey = 0x292929;
// The value lies outside the 24-bit colour range, so 0x000000 stays usable as a real black
// background. This is why focused_frame takes a signed bg.
constexpr int32_t kNoBg = -1;

// The focused look: the background (or none), a green border on all sides, no shadow, white text.
void focused_frame(lv_obj_t* obj, int32_t bg, lv_coord_t border, lv_coord_t radius,
                   const lv_font_t* font) {
    // This branch clears only the opacity of the background colour. A background image has its own
    // opacity and is not affected.
    if (bg == kNoBg) {
        lv_obj_set_style_bg_opa(obj, 0, kFocused);
    } else {
        // The cast is sound because the negative marker was handled above. The focused opacity is
        // not set here, so the colour shows only if the object already has a visible background.
        lv_obj_set_style_bg_color(obj, lv_color_hex((uint32_t)bg), kFocused);
        lv_obj_set_style_bg_grad_dir(obj, LV_GRAD_DIR_NONE, kFocused);
    }
    // LVGL draws the border inside the object's box, so gaining focus does not change the outer
    // size or push neighbours.
    lv_obj_set_style_border_width(obj, border, kFocused);
    lv_obj_set_style_border_opa(obj, 255, kFocused);
    lv_obj_set_style_border_color(obj, lv_color_hex(kAccent), kFocused);
    lv_obj_set_style_border_side(obj, LV_BORDER_SIDE_FULL, kFocused);
    lv_obj_set_style_radius(obj, radius, kFocused);
    // This removes the shadow in the focused state. A caller that wants a focused shadow must add
    // it after this function, as key_btn does.
    lv_obj_set_style_shadow_width(obj, 0, kFocused);
    lv_obj_set_style_text_color(obj, lv_color_hex(kWhite), kFocused);
    lv_obj_set_style_text_font(obj, font, kFocused);
}

// Sets the same shadow shape for whichever state sel names, so a key's shadow changes only its
// colour on focus. The offset of 7 and 3 px makes it fall to the right and slightly down.
void key_shadow(lv_obj_t* obj, uint32_t color, lv_style_selector_t sel) {
    lv_obj_set_style_shadow_width(obj, 12, sel);
    lv_obj_set_style_shadow_color(obj, lv_color_hex(color), sel);
    lv_obj_set_style_shadow_opa(obj, 255, sel);
    lv_obj_set_style_shadow_spread(obj, 3, sel);
    lv_obj_set_style_shadow_ofs_x(obj, 7, sel);
    lv_obj_set_style_shadow_ofs_y(obj, 3, sel);
}

// A 135 x 100 key with its shadow (grey, `focused_shadow` when focused).
void key_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x, lv_coord_t y,
             uint32_t bg, uint32_t focused_shadow, const char* text) {
    // The recipe returns the button it made, and both states are then styled on it. The focused
    // look reuses bg, so on focus the fill stays and only the border and shadow colour change.
    lv_obj_t* b = btn(field, label_field, p, x, y, 135, 100, bg, 20, kWhite, &font_ui_40, text);
    key_shadow(b, 0x6C6A6A, LV_PART_MAIN | LV_STATE_DEFAULT);
    focused_frame(b, (int32_t)bg, 4, 20, &font_ui_40);
    // Must follow focused_frame, which sets the focused shadow width to 0. In the reverse order
    // the key would lose its shadow on focus.
    key_shadow(b, focused_shadow, kFocused);
}

void digit_key(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x, lv_coord_t y,
               const char* text) {
    key_btn(field, label_field, p, x, y, kKeyGrey, 0xDCDCDC, text);
}

// A 260 x 120 value button; its focused text is larger.
void value_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x,
               const char* text) {
    // The y of 110 is fixed inside the values panel. The captions there end at y 83 or 84 (43 or
    // 44 plus 40), which leaves about 26 px above the buttons.
    lv_obj_t* b =
        btn(field, label_field, p, x, 110, 260, 120, kKeyGrey, 20, kWhite, &font_ui_40, text);
    focused_frame(b, (int32_t)kKeyGrey, 4, 20, &font_ui_48);
}

// A transparent 80 x 80 touch area over an arrow image.
void arrow_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x) {
    // The area is centred on its image: the right image spans x 1199 to 1234 and the button 1177
    // to 1257, leaving 22 and 23 px at the sides. Move an image and its button together.
    lv_obj_t* b = transparent_btn(field, label_field, p, x, 8, 80, 80, 20, &font_ui_40);
    // No focused background is used because the arrow is a separate image under this button, and a
    // filled background would cover it.
    focused_frame(b, kNoBg, 4, 20, &font_latin_16);
}

// Makes a container without border or fill, used only to group rows. Positions of its children
// count from the container, and hiding it hides them all.
lv_obj_t* bare_panel(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                     lv_coord_t h) {
    lv_obj_t* p = panel(field, parent, x, y, w, h, LV_SCROLLBAR_MODE_OFF, false);
    lv_obj_set_style_border_width(p, 0, LV_PART_MAIN);
    lv_obj_set_style_bg_opa(p, 0, LV_PART_MAIN);
    return p;
}

void build_enable_row(ScreenSet* ui, lv_obj_t* main) {
    // The row ends at y 279 (132 + 147), exactly where the values panel starts, so a change of
    // height here also needs a new y in build_values.
    lv_obj_t* row = bare_panel(ui->custom_format_enable_cont, main, 22, 132, 920, 147);
    lv_obj_t* b = row_btn(ui->custom_format_enable_btn, ui->custom_format_enable_btn_label, row, 12,
                          10, 872, 120, 0x232323, "  Enable");
    // The radius of 90 is more than half of the 120 px height. LVGL limits it to half the shorter
    // side, 60, which gives fully round ends.
    focused_frame(b, 0x232323, 5, 90, &font_ui_40);
    // The switch is a sibling of the row button, not its child, and is created after it so that it
    // is drawn on top.
    switch_(ui->custom_format_enable_sw, row, 632, 29);
}

void build_values(ScreenSet* ui, lv_obj_t* main) {
    lv_obj_t* v = bare_panel(ui->custom_format_values_cont, main, 21, 279, 920, 251);
    label(ui->custom_format_frequency_label, v, 653, 44, 200, 40, "Frequency", kWhite, &font_ui_40);
    label(ui->custom_format_height_label, v, 360, 44, 200, 40, "Height", kWhite, &font_ui_40);
    label(ui->custom_format_width_label, v, 63, 43, 200, 40, "Width", kWhite, &font_ui_40);
    // The three buttons cover x 32 to 292, 330 to 590 and 624 to 884 of the 920 px panel. The
    // numbers are start texts that stay until other code sets new ones.
    value_btn(ui->custom_format_width_btn, ui->custom_format_width_btn_label, v, 32, "3840");
    value_btn(ui->custom_format_height_btn, ui->custom_format_height_btn_label, v, 330, "2160");
    value_btn(ui->custom_format_frequency_btn, ui->custom_format_frequency_btn_label, v, 624, "60");
}

// Builds the entry field from the plain LVGL widget and styles its default state, focused state
// and scrollbar in turn. It does not use focused_frame because the border colour and the paddings
// differ.
void build_value_ta(ScreenSet* ui, lv_obj_t* main) {
    lv_obj_t* ta = lv_textarea_create(main);
    ui->custom_format_value_ta = ta;
    lv_textarea_set_text(ta, "");
    lv_textarea_set_placeholder_text(ta, "");
    lv_textarea_set_password_bullet(ta, "*");
    lv_textarea_set_password_mode(ta, false);
    // One-line mode makes LVGL fit the height to the text, so the explicit size below has to come
    // after this call.
    lv_textarea_set_one_line(ta, true);
    // The filter looks at single characters, not at the number as a whole: a letter is refused,
    // but "1.2.3" passes. The form and range of the value are not checked here.
    lv_textarea_set_accepted_chars(ta, "0123456789.");
    // Five characters hold "3840" and "59.94", while "119.88" with six would be cut off at
    // "119.8".
    lv_textarea_set_max_length(ta, 5);
    lv_obj_set_pos(ta, 1016, 133);
    lv_obj_set_size(ta, 480, 120);

    const lv_style_selector_t main_part = LV_PART_MAIN | LV_STATE_DEFAULT;
    lv_obj_set_style_text_color(ta, lv_color_hex(kWhite), main_part);
    lv_obj_set_style_text_font(ta, &font_ui_40, main_part);
    lv_obj_set_style_text_opa(ta, 255, main_part);
    lv_obj_set_style_text_letter_space(ta, 1, main_part);
    lv_obj_set_style_text_align(ta, LV_TEXT_ALIGN_RIGHT, main_part);
    lv_obj_set_style_bg_opa(ta, 255, main_part);
    lv_obj_set_style_bg_color(ta, lv_color_hex(kKeyGrey), main_part);
    lv_obj_set_style_bg_grad_dir(ta, LV_GRAD_DIR_NONE, main_part);
    lv_obj_set_style_border_width(ta, 0, main_part);
    lv_obj_set_style_shadow_width(ta, 0, main_part);
    // With a height of 120 and a 40 px font, 40 px above the text puts it roughly in the middle.
    lv_obj_set_style_pad_top(ta, 40, main_part);
    // The text is right-aligned, so this padding sets where it ends. The focused value is 4, which
    // moves the text 76 px to the right on focus.
    lv_obj_set_style_pad_right(ta, 80, main_part);
    lv_obj_set_style_pad_left(ta, 4, main_part);
    lv_obj_set_style_radius(ta, 20, main_part);

    // Focused: a light green border, and the text moves up to the right edge.
    lv_obj_set_style_text_color(ta, lv_color_hex(kWhite), kFocused);
    lv_obj_set_style_text_font(ta, &font_ui_40, kFocused);
    lv_obj_set_style_text_opa(ta, 255, kFocused);
    lv_obj_set_style_bg_opa(ta, 255, kFocused);
    lv_obj_set_style_bg_color(ta, lv_color_hex(kKeyGrey), kFocused);
    lv_obj_set_style_bg_grad_dir(ta, LV_GRAD_DIR_NONE, kFocused);
    lv_obj_set_style_border_width(ta, 4, kFocused);
    lv_obj_set_style_border_opa(ta, 255, kFocused);
    lv_obj_set_style_border_color(ta, lv_color_hex(0x00FF86), kFocused);
    lv_obj_set_style_border_side(ta, LV_BORDER_SIDE_FULL, kFocused);
    lv_obj_set_style_shadow_width(ta, 0, kFocused);
    // The top padding equals the default one, so the text moves only sideways when focus changes.
    lv_obj_set_style_pad_top(ta, 40, kFocused);
    lv_obj_set_style_pad_right(ta, 4, kFocused);
    lv_obj_set_style_pad_left(ta, 4, kFocused);
    lv_obj_set_style_radius(ta, 20, kFocused);

    const lv_style_selector_t scrollbar = LV_PART_SCROLLBAR | LV_STATE_DEFAULT;
    lv_obj_set_style_bg_opa(ta, 255, scrollbar);
    lv_obj_set_style_bg_color(ta, lv_color_hex(kPanelBorder), scrollbar);
    lv_obj_set_style_bg_grad_dir(ta, LV_GRAD_DIR_NONE, scrollbar);
    lv_obj_set_style_radius(ta, 0, scrollbar);
}

// Digit keys: two rows of five at uneven columns; the second row is created right to left.
void build_keypad(ScreenSet* ui, lv_obj_t* m) {
    // The column steps are 175, 176, 173 and 177 px, so the positions are written out instead of
    // computed. Each key is 135 wide, leaving gaps of about 40 px for the shadows.
    digit_key(ui->custom_format_key_1_btn, ui->custom_format_key_1_btn_label, m, 1014, 282, "1");
    digit_key(ui->custom_format_key_2_btn, ui->custom_format_key_2_btn_label, m, 1189, 282, "2");
    digit_key(ui->custom_format_key_3_btn, ui->custom_format_key_3_btn_label, m, 1365, 282, "3");
    digit_key(ui->custom_format_key_4_btn, ui->custom_format_key_4_btn_label, m, 1538, 282, "4");
    digit_key(ui->custom_format_key_5_btn, ui->custom_format_key_5_btn_label, m, 1715, 282, "5");
    // The second row starts at 404, which is 22 px below the end of the first (282 + 100). The 0
    // sits under the 5 and the 6 under the 1.
    digit_key(ui->custom_format_key_0_btn, ui->custom_format_key_0_btn_label, m, 1715, 404, "0");
    digit_key(ui->custom_format_key_9_btn, ui->custom_format_key_9_btn_label, m, 1538, 404, "9");
    digit_key(ui->custom_format_key_8_btn, ui->custom_format_key_8_btn_label, m, 1365, 404, "8");
    digit_key(ui->custom_format_key_7_btn, ui->custom_format_key_7_btn_label, m, 1189, 404, "7");
    digit_key(ui->custom_format_key_6_btn, ui->custom_format_key_6_btn_label, m, 1014, 404, "6");
}

}  // namespace

void setup_screen_custom_format(ScreenSet* ui) {
    // LVGL lines keep a pointer to their points instead of copying them, so the storage must
    // outlive this call. A plain local would leave the header lines pointing at dead stack memory.
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->custom_format_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, custom_format), scr, points);
    // This panel is the lower half of a 1920 x 1080 screen. Everything placed on it counts from
    // its corner, so the back button's y of 22 is 562 on the screen.
    lv_obj_t* m =
        panel(ui->custom_format_main_cont, scr, 0, 540, 1920, 540, LV_SCROLLBAR_MODE_OFF, false);
    lv_obj_set_style_border_width(m, 0, LV_PART_MAIN);
    build_enable_row(ui, m);
    build_values(ui, m);
    title_label(ui->custom_format_title_label, m, 760, 21, 400, 48, "Custom Format");
    lv_obj_t* back = img_bg_btn(ui->custom_format_back_btn, ui->custom_format_back_btn_label, m, 22,
                                22, 95, 95, 48, &img_back, &font_ui_16);
    focused_frame(back, kNoBg, 4, 48, &font_ui_16);
    // The image is set again for the focused state with full opacity, because focused_frame clears
    // only the background colour and the arrow must stay visible on focus.
    lv_obj_set_style_bg_img_src(back, &img_back, kFocused);
    lv_obj_set_style_bg_img_opa(back, 255, kFocused);
    // DEL and Enter stand above the 4 and 5 columns, within 1 px, and to the right of the text
    // area, which ends at x 1496.
    key_btn(ui->custom_format_del_btn, ui->custom_format_del_btn_label, m, 1539, 143, 0xFF7A00,
            0xDCDCDC, "DEL");
    key_btn(ui->custom_format_enter_btn, ui->custom_format_enter_btn_label, m, 1714, 143, 0x21CB7F,
            0x64B190, "Enter");
    // Must come before the field label: the label's box (x 1039 to 1279, y 170 to 210) lies inside
    // the text area, whose opaque background would cover a label created earlier.
    build_value_ta(ui, m);
    img(ui->custom_format_arrow_right_img, m, 1199, 23, 35, 50, &img_arrow_right_small, true);
    img(ui->custom_format_arrow_left_img, m, 684, 23, 35, 50, &img_arrow_left_small, true);
    // Both touch areas are created after the images so that they lie above them and receive the
    // press.
    arrow_btn(ui->custom_format_arrow_right_btn, ui->custom_format_arrow_right_btn_label, m, 1177);
    arrow_btn(ui->custom_format_arrow_left_btn, ui->custom_format_arrow_left_btn_label, m, 662);
    text_align(label(ui->custom_format_field_label, m, 1039, 170, 240, 40, "", kWhite, &font_ui_40),
               LV_TEXT_ALIGN_LEFT);
    build_keypad(ui, m);
    label(ui->custom_format_range_label, m, 1028, 91, 806, 32, " Number out of range [800~3840]",
          0xFF0000, &font_ui_32);
    // Created after the range message, whose box runs to x 1834 and y 123. The two boxes overlap
    // at x 1788 to 1834 and y 91 to 111, and there the button lies on top.
    imgbtn(ui->custom_format_reset_imgbtn, ui->custom_format_reset_imgbtn_label, m, 1788, 11, 100,
           100, &img_reset_dark_100, &img_reset_light_100, &font_ui_12, true);
    // LVGL normally computes the layout at the next refresh. Forcing it here makes sizes and
    // positions valid as soon as setup returns.
    lv_obj_update_layout(scr);
    // Has to be last, since the binder attaches callbacks to objects through the fields filled
    // above.
    bind_events_custom_format(ui);
}

// The layout's own binder: the screen and the three buttons that work before the page's first
// load; the page attaches the keypad's callbacks itself at that load.
void bind_events_custom_format(ScreenSet* ui) {
    // With LV_EVENT_ALL the callback gets every event of the object, so it has to test the event
    // code itself. Registering adds to the list and does not replace, so a second call on the same
    // objects would run each handler twice.
    lv_obj_add_event_cb(ui->custom_format_scr, page_custom_format_screen_event, LV_EVENT_ALL,
                        nullptr);
    lv_obj_add_event_cb(ui->custom_format_back_btn, page_custom_format_back_event, LV_EVENT_ALL,
                        nullptr);
    lv_obj_add_event_cb(ui->custom_format_arrow_right_btn, page_custom_format_arrow_right_event,
                        LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(ui->custom_format_arrow_left_btn, page_custom_format_arrow_left_event,
                        LV_EVENT_ALL, nullptr);
}
