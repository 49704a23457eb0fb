// The icon and glyph screens: builders of the usual form that nothing in the program calls, so
// their ScreenSet fields stay null for the whole run. The icon screen lays out the alternate
// pictures that pages set on other screens' widgets; the glyph screen holds the interface's
// Chinese characters in the four fonts that carry them. Neither has a header or a binder.
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/glyph_labels.h"
#include "panelui/gui/screens/screen_recipes.h"
#include "panelui/gui/screens/screen_set.h"

using namespace screen_kit;

namespace {

// Checkable, one released picture and no other; an empty label.
void picture_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                 lv_coord_t y, lv_coord_t size, const lv_img_dsc_t* picture) {
    // The button and its label are both stored through reference parameters, so the ScreenSet
    // fields are filled while the widgets are being built.
    lv_obj_t* b = lv_imgbtn_create(parent);
    field = b;
    lv_obj_add_flag(b, LV_OBJ_FLAG_CHECKABLE);
    // Only the middle picture is given; the left and right ends stay empty. LVGL falls back to the
    // released picture for the pressed and checked states, so a tap does not change what is drawn.
    lv_imgbtn_set_src(b, LV_IMGBTN_STATE_RELEASED, nullptr, picture, nullptr);
    lv_obj_t* l = lv_label_create(b);
    label_field = l;
    // A new LVGL label starts out with a sample text, which has to be cleared for the button to
    // show its picture alone.
    lv_label_set_text(l, "");
    lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP);
    // LVGL keeps the alignment as a rule and applies it again at layout, so the label stays
    // centred although the button gets its size only afterwards.
    lv_obj_align(l, LV_ALIGN_CENTER, 0, 0);
    lv_obj_set_pos(b, x, y);
    lv_obj_set_size(b, size, size);
    base_style_imgbtn(b, &font_ui_12);
}

// Text and font have to be passed as a matching pair, since a character the font lacks cannot be
// drawn as itself. The width is fixed at 1800, so a caller adjusts only place and height.
void glyph_label(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t h,
                 const char* text, const lv_font_t* font) {
    lv_obj_t* l = label(field, parent, x, y, 1800, h, text, kBlack, font);
    letter_space(l, 2);
    text_align(l, LV_TEXT_ALIGN_LEFT);
}

}  // namespace

// Badges in three columns, view tiles in three, the letter discs and OUTPUT pictures along the
// bottom and the right, in this creation order.
void setup_screen_icons(ScreenSet* ui) {
    // Every widget below is a direct child of this screen, so the coordinates are the screen's
    // own.
    lv_obj_t* scr = screen(ui->icons_scr);
    // The badges count down each column: 1 to 6 at x 29 to 39, 7 to 12 at x 201 to 216, 13 to 17
    // at x 389 to 414. Creation order differs, with 10 made right after 1, so a child index does
    // not give the badge number; go through the fields.
    picture_btn(ui->icons_badge_1_imgbtn, ui->icons_badge_1_imgbtn_label, scr, 32, 32, 138,
                &img_badge_1);
    picture_btn(ui->icons_badge_10_imgbtn, ui->icons_badge_10_imgbtn_label, scr, 216, 528, 138,
                &img_badge_10);
    picture_btn(ui->icons_badge_2_imgbtn, ui->icons_badge_2_imgbtn_label, scr, 29, 193, 138,
                &img_badge_2);
    picture_btn(ui->icons_badge_3_imgbtn, ui->icons_badge_3_imgbtn_label, scr, 29, 353, 138,
                &img_badge_3);
    picture_btn(ui->icons_badge_11_imgbtn, ui->icons_badge_11_imgbtn_label, scr, 216, 687, 138,
                &img_badge_11);
    picture_btn(ui->icons_badge_4_imgbtn, ui->icons_badge_4_imgbtn_label, scr, 32, 519, 138,
                &img_badge_4);
    picture_btn(ui->icons_badge_5_imgbtn, ui->icons_badge_5_imgbtn_label, scr, 36, 687, 138,
                &img_badge_5);
    picture_btn(ui->icons_badge_6_imgbtn, ui->icons_badge_6_imgbtn_label, scr, 39, 846, 138,
                &img_badge_6);
    picture_btn(ui->icons_badge_7_imgbtn, ui->icons_badge_7_imgbtn_label, scr, 201, 26, 138,
                &img_badge_7);
    picture_btn(ui->icons_badge_8_imgbtn, ui->icons_badge_8_imgbtn_label, scr, 201, 193, 138,
                &img_badge_8);
    picture_btn(ui->icons_badge_9_imgbtn, ui->icons_badge_9_imgbtn_label, scr, 206, 359, 138,
                &img_badge_9);
    picture_btn(ui->icons_badge_12_imgbtn, ui->icons_badge_12_imgbtn_label, scr, 216, 850, 138,
                &img_badge_12);
    picture_btn(ui->icons_badge_13_imgbtn, ui->icons_badge_13_imgbtn_label, scr, 389, 32, 138,
                &img_badge_13);
    picture_btn(ui->icons_badge_14_imgbtn, ui->icons_badge_14_imgbtn_label, scr, 393, 189, 138,
                &img_badge_14);
    picture_btn(ui->icons_badge_15_imgbtn, ui->icons_badge_15_imgbtn_label, scr, 393, 365, 138,
                &img_badge_15);
    picture_btn(ui->icons_badge_16_imgbtn, ui->icons_badge_16_imgbtn_label, scr, 409, 539, 138,
                &img_badge_16);
    picture_btn(ui->icons_badge_17_imgbtn, ui->icons_badge_17_imgbtn_label, scr, 414, 705, 138,
                &img_badge_17);
    // The view tiles also count downwards, 1 to 4 and then 5 to 8, but in the third column 10
    // stands above 9. They are 120 wide against the badges' 138, and use the green pictures.
    picture_btn(ui->icons_view_1_imgbtn, ui->icons_view_1_imgbtn_label, scr, 637, 13, 120,
                &img_views_1_green);
    picture_btn(ui->icons_view_8_imgbtn, ui->icons_view_8_imgbtn_label, scr, 916, 572, 120,
                &img_views_8_green);
    picture_btn(ui->icons_view_4_imgbtn, ui->icons_view_4_imgbtn_label, scr, 647, 572, 120,
                &img_views_4_green);
    picture_btn(ui->icons_view_3_imgbtn, ui->icons_view_3_imgbtn_label, scr, 647, 385, 120,
                &img_views_3_green);
    picture_btn(ui->icons_view_2_imgbtn, ui->icons_view_2_imgbtn_label, scr, 643, 200, 120,
                &img_views_2_green);
    picture_btn(ui->icons_view_7_imgbtn, ui->icons_view_7_imgbtn_label, scr, 913, 379, 120,
                &img_views_7_green);
    picture_btn(ui->icons_view_6_imgbtn, ui->icons_view_6_imgbtn_label, scr, 903, 187, 120,
                &img_views_6_green);
    picture_btn(ui->icons_view_5_imgbtn, ui->icons_view_5_imgbtn_label, scr, 896, 1, 120,
                &img_views_5_green);
    // The letters, like the OUTPUT pictures further down, are plain images without a label, so
    // each fills a single ScreenSet field. They come between two view tiles in the child order.
    img(ui->icons_letter_b_img, scr, 652, 863, 100, 100, &img_icons_letter_b, true);
    img(ui->icons_letter_a_img, scr, 785, 863, 100, 100, &img_icons_letter_a, true);
    picture_btn(ui->icons_view_10_imgbtn, ui->icons_view_10_imgbtn_label, scr, 1127, 1, 120,
                &img_views_10_green);
    picture_btn(ui->icons_view_9_imgbtn, ui->icons_view_9_imgbtn_label, scr, 1135, 187, 120,
                &img_views_9_green);
    img(ui->icons_usb_img, scr, 947, 861, 200, 100, &img_output_usb_green, true);
    img(ui->icons_record_stop_img, scr, 1199, 838, 136, 136, &img_output_record_stop, true);
    img(ui->icons_record_grey_img, scr, 1199, 646, 136, 136, &img_output_record_grey, true);
    // LVGL works out positions lazily; this forces it now, so that coordinates read right after
    // the builder are the final ones.
    lv_obj_update_layout(scr);
}

void setup_screen_glyphs(ScreenSet* ui) {
    lv_obj_t* scr = screen(ui->glyphs_scr);
    // The four blocks are stacked without overlap, though not created from top to bottom: size 48
    // covers y 35 to 356, size 40 covers 392 to 707, size 32 covers 732 to 793 and size 28 covers
    // 914 to 975. A longer text that needs more height has to keep clear of the next block.
    glyph_label(ui->glyphs_size32_label, scr, 35, 732, 61, kGlyphLabelText32, &font_ui_32);
    glyph_label(ui->glyphs_size40_label, scr, 35, 392, 315, kGlyphLabelText40, &font_ui_40);
    glyph_label(ui->glyphs_size48_label, scr, 57, 35, 321, kGlyphLabelText48, &font_ui_48);
    glyph_label(ui->glyphs_size28_label, scr, 35, 914, 61, kGlyphLabelText28, &font_ui_28);
    // No font holds the Celsius sign; the degree sign of font_latin_48 stands in on screens.
    letter_space(label(ui->glyphs_celsius_label, scr, 857, 46, 60, 42, "℃", kWhite, &font_ui_40),
                 2);
    lv_obj_update_layout(scr);
}
