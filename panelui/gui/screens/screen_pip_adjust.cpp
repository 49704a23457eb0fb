// PIP adjust screen: two 450 x 450 pads, size on the left and position on the right, each with
// four chevrons round its rim; between them the SCALE and CROP buttons over the 9:16, spare
// (hidden) and Full buttons. The chevrons, reset and layer buttons are created after the pads and
// so lie above them.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"

using namespace screen_kit;

namespace {

// Each adjustment has its colour, green for size and blue for position, used for both caption and
// value. The CROP button shares the green.
constexpr uint32_t kSizeGreen = 0x21CB7F;
constexpr uint32_t kPositionBlue = 0x45A3FA;

// Fixes the font and last flag for the image buttons of this screen and returns the object, which
// the hidden spare button needs.
lv_obj_t* adjust_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x,
                     lv_coord_t y, lv_coord_t w, lv_coord_t h, const lv_img_dsc_t* released,
                     const lv_img_dsc_t* pressed) {
    return imgbtn(field, label_field, p, x, y, w, h, released, pressed, &font_ui_12, true);
}

// Caption (aligned right) or value (aligned left): font_ui_40 with letter space 2.
void pip_caption(lv_obj_t*& field, lv_obj_t* p, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                 const char* text, uint32_t color, lv_text_align_t align) {
    // Caption and value are separate labels that should read as one text, which is why the
    // alignment is a parameter: the caption ends where the value begins.
    lv_obj_t* l = label(field, p, x, y, w, 40, text, color, &font_ui_40);
    letter_space(l, 2);
    text_align(l, align);
}

lv_obj_t* pad(lv_obj_t*& field, lv_obj_t* p, lv_coord_t x) {
    // Both pads share y and size and differ only in x. They end at 16 + 450 = 466, which leaves
    // room for the captions at about 481.
    return img(field, p, x, 16, 450, 450, &img_pip_adjust_pad, true);
}

// Chevrons: 58 x 80 pointing right or left, 80 x 58 pointing down or up.
void right_chevron(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x,
                   lv_coord_t y) {
    // The chevron helpers differ in picture pair and in size: the vertical ones swap width and
    // height. White is the released picture, green the pressed one.
    adjust_btn(field, label_field, p, x, y, 58, 80, &img_pip_adjust_chevron_right_white,
               &img_pip_adjust_chevron_right_green);
}
void left_chevron(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x,
                  lv_coord_t y) {
    adjust_btn(field, label_field, p, x, y, 58, 80, &img_pip_adjust_chevron_left_white,
               &img_pip_adjust_chevron_left_green);
}
void down_chevron(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x,
                  lv_coord_t y) {
    adjust_btn(field, label_field, p, x, y, 80, 58, &img_pip_adjust_chevron_down_white,
               &img_pip_adjust_chevron_down_green);
}
void up_chevron(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* p, lv_coord_t x, lv_coord_t y) {
    adjust_btn(field, label_field, p, x, y, 80, 58, &img_pip_adjust_chevron_up_white,
               &img_pip_adjust_chevron_up_green);
}

// The chevrons are placed round the centre of their pad. For position that is 1354 + 225 = 1579,
// 16 + 225 = 241; the right chevron's centre is 1722 + 29 = 1751, 172 px to the right, and the
// upper one's is 43 + 29 = 72, 169 px above. If a pad moves, its four chevrons must move by the
// same amount.
void build_chevrons(ScreenSet* ui, lv_obj_t* p) {
    right_chevron(ui->pip_adjust_position_right_imgbtn, ui->pip_adjust_position_right_imgbtn_label,
                  p, 1722, 205);
    left_chevron(ui->pip_adjust_position_left_imgbtn, ui->pip_adjust_position_left_imgbtn_label, p,
                 1382, 210);
    down_chevron(ui->pip_adjust_position_down_imgbtn, ui->pip_adjust_position_down_imgbtn_label, p,
                 1540, 377);
    up_chevron(ui->pip_adjust_position_up_imgbtn, ui->pip_adjust_position_up_imgbtn_label, p, 1540,
               43);
    right_chevron(ui->pip_adjust_size_right_imgbtn, ui->pip_adjust_size_right_imgbtn_label, p, 569,
                  208);
    down_chevron(ui->pip_adjust_size_down_imgbtn, ui->pip_adjust_size_down_imgbtn_label, p, 381,
                 379);
    left_chevron(ui->pip_adjust_size_left_imgbtn, ui->pip_adjust_size_left_imgbtn_label, p, 231,
                 207);
    up_chevron(ui->pip_adjust_size_up_imgbtn, ui->pip_adjust_size_up_imgbtn_label, p, 381, 45);
}

}  // namespace

void setup_screen_pip_adjust(ScreenSet* ui) {
    // One static set of points per screen function, kept alive after the return because the header
    // widgets outlast this call.
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->pip_adjust_scr);
    // The second macro argument is the prefix of this screen's header fields and must match the
    // names in ScreenSet.
    common_header(SCREEN_HEADER_FIELDS(ui, pip_adjust), scr, points);
    lv_obj_t* p =
        panel(ui->pip_adjust_main_cont, scr, 0, 540, 1920, 540, LV_SCROLLBAR_MODE_OFF, false);
    // This screen has its own back picture and size, 84 x 84, instead of the shared back button
    // recipe.
    img_bg_btn(ui->pip_adjust_back_btn, ui->pip_adjust_back_btn_label, p, 22, 20, 84, 84, 5,
               &img_pip_adjust_back, &font_ui_16);
    letter_space(title_label(ui->pip_adjust_title_label, p, 813, 34, 288, 48, "PIP Adjust"), 2);
    // Aligned right, the caption ends at 205 + 178 = 383, and the value starts 9 px later at 392.
    // The position pair keeps the same gap: 1371 + 202 = 1573, then 1582.
    pip_caption(ui->pip_adjust_size_label, p, 205, 481, 178, "Size:", kSizeGreen,
                LV_TEXT_ALIGN_RIGHT);
    pip_caption(ui->pip_adjust_position_label, p, 1371, 484, 202, "Position:", kPositionBlue,
                LV_TEXT_ALIGN_RIGHT);
    // Initial text. Its left alignment keeps the start next to the caption whatever the number of
    // digits.
    pip_caption(ui->pip_adjust_size_value_label, p, 392, 482, 299, "4096,4096", kSizeGreen,
                LV_TEXT_ALIGN_LEFT);
    pip_caption(ui->pip_adjust_position_value_label, p, 1582, 483, 288, "4096,4096", kPositionBlue,
                LV_TEXT_ALIGN_LEFT);
    pad(ui->pip_adjust_size_pad_img, p, 203);
    pad(ui->pip_adjust_position_pad_img, p, 1354);
    // The three lower buttons share y 350 between the pads: 9:16 from x 753, spare from 893, Full
    // from 1027.
    adjust_btn(ui->pip_adjust_full_imgbtn, ui->pip_adjust_full_imgbtn_label, p, 1027, 350, 120, 120,
               &img_pip_adjust_full_dark, &img_pip_adjust_full_light);
    adjust_btn(ui->pip_adjust_9_16_imgbtn, ui->pip_adjust_9_16_imgbtn_label, p, 753, 350, 120, 120,
               &img_pip_adjust_9_16_dark, &img_pip_adjust_9_16_light);
    // The spare button uses the same pictures as Full, so the two would look alike if it were
    // shown. While it is hidden, a gap of 154 px remains between 9:16, ending at 873, and Full at
    // 1027.
    lv_obj_add_flag(
        adjust_btn(ui->pip_adjust_spare_imgbtn, ui->pip_adjust_spare_imgbtn_label, p, 893, 350, 120,
                   120, &img_pip_adjust_full_dark, &img_pip_adjust_full_light),
        LV_OBJ_FLAG_HIDDEN);
    // Sits near the middle of the size pad: its centre is 421,246 and the pad's 428,241. The layer
    // button does the same on the position pad.
    adjust_btn(ui->pip_adjust_reset_imgbtn, ui->pip_adjust_reset_imgbtn_label, p, 361, 186, 120,
               120, &img_reset_dark_120, &img_reset_light_120);
    // The released picture is shared with the PTZ screen, where it is the pressed picture of the
    // auto focus button. Replacing that image changes both screens.
    adjust_btn(ui->pip_adjust_layer_imgbtn, ui->pip_adjust_layer_imgbtn_label, p, 1520, 189, 120,
               120, &img_auto_light_120, &img_pip_adjust_layer_b);
    // SCALE and CROP stand side by side with 5 px between them, 954 to 959. As built, SCALE is
    // grey and CROP green; any later swap of the two looks has to set fill and text colour on
    // both.
    btn(ui->pip_adjust_scale_btn, ui->pip_adjust_scale_btn_label, p, 744, 193, 210, 90, 0x616161,
        20, 0x292929, &font_ui_40, "SCALE");
    btn(ui->pip_adjust_crop_btn, ui->pip_adjust_crop_btn_label, p, 959, 192, 210, 90, kSizeGreen,
        20, kWhite, &font_ui_40, "CROP");
    build_chevrons(ui, p);
    // Settles all coordinates before the events are bound, so that handlers can rely on the real
    // positions and sizes of the pads.
    lv_obj_update_layout(scr);
    bind_events_pip_adjust(ui);
}
