// Advanced audio screen: the menu panel (channel name between arrows, Advanced and Gain entries)
// on the lower left; the effects panel and the gain panel at one place on the lower right (gain
// hidden at build, its line-input group hidden inside it). Transparent buttons a little larger
// than the tiles lie over them and take the clicks.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"
#include "panelui/gui/screens/screen_set.h"

using namespace screen_kit;

namespace {

// Builds the advanced audio screen in one pass: setup creates the screen object and its header,
// three builders each hang a panel on it, and the events are bound last, once the ScreenSet fields
// point at real objects. The small helpers wrap screen_kit recipes, fix the sizes and colours this
// screen repeats, and pass the field reference through for the recipe to fill. Positions are
// literal pixels relative to the parent, so moving a tile means moving its icon, caption and
// overlay button too. Creation order is stacking order: later siblings lie on top.
constexpr lv_style_selector_t kMain = LV_PART_MAIN | LV_STATE_DEFAULT;
constexpr uint32_t kTile = 0x292929;
// The line-input tile alone is built in this green. The three microphone tiles start in kTile, so
// the build itself marks none of them as chosen.
constexpr uint32_t kTileOn = 0x21CB7F;

// Both rows share x, width and height, so callers give y alone: Gain fills 180 to 300 and Advanced
// 355 to 475 of the 540 px panel.
lv_obj_t* menu_entry(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t y,
                     const char* text) {
    return row_btn(field, label_field, parent, 45, y, 872, 120, kTile, text);
}

void icon(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
          lv_coord_t h, const lv_img_dsc_t* src) {
    img(field, parent, x, y, w, h, src, true);
}

// The style calls must follow panel(), because they override what it may have set for the same
// selector. The tile is returned so that a caller can reshape it, as the level bar does with its
// radius.
lv_obj_t* tile(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
               lv_coord_t h, uint32_t bg = kTile) {
    lv_obj_t* t = panel(field, parent, x, y, w, h, LV_SCROLLBAR_MODE_OFF, false, bg);
    lv_obj_set_style_border_width(t, 0, kMain);
    lv_obj_set_style_radius(t, 20, kMain);
    return t;
}

// The border is made transparent instead of zero wide. In LVGL a border's width still shifts the
// children inwards, so changing this to width 0 could move everything placed in the group.
// Background opacity 40 of 255 is about 16 % black, and it applies to the group's own fill, not to
// its children.
lv_obj_t* group(lv_obj_t*& field, lv_obj_t* parent, bool hidden) {
    lv_obj_t* g = panel(field, parent, 42, 145, 872, 369, LV_SCROLLBAR_MODE_OFF, hidden, kBlack);
    lv_obj_set_style_border_opa(g, 0, kMain);
    lv_obj_set_style_radius(g, 26, kMain);
    lv_obj_set_style_bg_opa(g, 40, kMain);
    return g;
}

// Call this after the picture it covers: LVGL gives a press to the topmost clickable object, and
// among siblings that is the one created last. The radius follows the shape below, 20 for tiles
// and 5 for the arrows.
void advanced_overlay_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                          lv_coord_t y, lv_coord_t w, lv_coord_t h, lv_coord_t radius) {
    transparent_btn(field, label_field, parent, x, y, w, h, radius, &font_ui_40);
}

lv_obj_t* caption(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                  lv_coord_t h, const char* text, const lv_font_t* font) {
    return label(field, parent, x, y, w, h, text, kWhite, font);
}

// Checkable, with checked images equal to the unchecked ones: toggling never changes the look.
void gain_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
              const lv_img_dsc_t* released, const lv_img_dsc_t* pressed) {
    lv_obj_t* b =
        imgbtn(field, label_field, parent, x, 384, 100, 100, released, pressed, &font_ui_40, true);
    // A checkable button changes state on each click, so every second click leaves it checked.
    // These two calls give that state the same pictures. Left and right sources are null because
    // the whole picture is the middle piece.
    lv_imgbtn_set_src(b, LV_IMGBTN_STATE_CHECKED_RELEASED, nullptr, released, nullptr);
    lv_imgbtn_set_src(b, LV_IMGBTN_STATE_CHECKED_PRESSED, nullptr, pressed, nullptr);
}

// The entry stored in the effects fields is the one that reads "Advanced", so search by field and
// not by text. It is created first although it stands below Gain; the two rows do not overlap, so
// their order does not matter, but the chevrons must come after them to be visible.
void build_advanced_panel(ScreenSet* ui) {
    lv_obj_t* p = panel(ui->audio_advanced_main_cont, ui->audio_advanced_scr, 0, 540, 960, 540,
                        LV_SCROLLBAR_MODE_OFF, false);
    back_btn(ui->audio_advanced_back_btn, ui->audio_advanced_back_btn_label, p, 23, 30);
    menu_entry(ui->audio_advanced_effects_btn, ui->audio_advanced_effects_btn_label, p, 355,
               "  Advanced");
    menu_entry(ui->audio_advanced_gain_btn, ui->audio_advanced_gain_btn_label, p, 180, "  Gain");
    // The chevrons are centred on their rows by hand: (120 - 47) / 2 is 36.5, rounded to 37,
    // giving 355 + 37 = 392 and, for Gain, 180 + 37 = 217.
    icon(ui->audio_advanced_effects_arrow_img, p, 805, 392, 47, 47, &img_audio_advanced_chevron);
    icon(ui->audio_advanced_gain_arrow_img, p, 805, 217, 47, 47, &img_audio_advanced_chevron);
    title_label(ui->audio_advanced_channel_label, p, 354, 60, 286, 50, "MIC 1");
    icon(ui->audio_advanced_right_img, p, 653, 60, 35, 50, &img_arrow_right_small);
    icon(ui->audio_advanced_left_img, p, 300, 60, 35, 50, &img_arrow_left_small);
    // An 80 px square gives the 35 px wide arrow a larger touch area. Both are centred on y = 85:
    // 60 + 50 / 2 for the picture and 45 + 80 / 2 for the button.
    advanced_overlay_btn(ui->audio_advanced_right_btn, ui->audio_advanced_right_btn_label, p, 632,
                         45, 80, 80, 5);
    advanced_overlay_btn(ui->audio_advanced_left_btn, ui->audio_advanced_left_btn_label, p, 282, 45,
                         80, 80, 5);
}

// Tiles at (46 | 354 | 662, 160) and (46 | 354, 346); icons 76 px right and 10 (top row) or 9 px
// below the tile's corner; overlay buttons 4 px left, 5 or 4 px up and 8 px larger.
void build_effects_panel(ScreenSet* ui) {
    lv_obj_t* p = panel(ui->audio_advanced_effects_cont, ui->audio_advanced_scr, 960, 540, 960, 540,
                        LV_SCROLLBAR_MODE_OFF, false);
    tile(ui->audio_advanced_denoise_cont, p, 354, 346, 252, 152);
    tile(ui->audio_advanced_reverb_cont, p, 46, 346, 252, 152);
    tile(ui->audio_advanced_voice_cont, p, 662, 160, 252, 152);
    tile(ui->audio_advanced_echo_cont, p, 354, 160, 252, 152);
    tile(ui->audio_advanced_eq_cont, p, 46, 160, 252, 152);
    icon(ui->audio_advanced_denoise_img, p, 430, 355, 100, 100, &img_audio_advanced_denoise);
    icon(ui->audio_advanced_reverb_img, p, 122, 355, 100, 100, &img_audio_advanced_reverb);
    icon(ui->audio_advanced_voice_img, p, 738, 170, 100, 100, &img_audio_advanced_voice);
    icon(ui->audio_advanced_echo_img, p, 430, 170, 100, 100, &img_audio_advanced_echo);
    icon(ui->audio_advanced_eq_img, p, 122, 170, 100, 100, &img_audio_advanced_eq);
    advanced_overlay_btn(ui->audio_advanced_denoise_btn, ui->audio_advanced_denoise_btn_label, p,
                         350, 342, 260, 160, 20);
    advanced_overlay_btn(ui->audio_advanced_reverb_btn, ui->audio_advanced_reverb_btn_label, p, 42,
                         342, 260, 160, 20);
    advanced_overlay_btn(ui->audio_advanced_voice_btn, ui->audio_advanced_voice_btn_label, p, 658,
                         155, 260, 160, 20);
    advanced_overlay_btn(ui->audio_advanced_echo_btn, ui->audio_advanced_echo_btn_label, p, 350,
                         155, 260, 160, 20);
    advanced_overlay_btn(ui->audio_advanced_eq_btn, ui->audio_advanced_eq_btn_label, p, 42, 155,
                         260, 160, 20);
    // Captions take the x and width of the overlay buttons and start 115 px below the tile's top:
    // 160 + 115 = 275 and 346 + 115 = 461. They are created after the buttons, which works because
    // LVGL labels are not clickable by default.
    caption(ui->audio_advanced_voice_label, p, 658, 275, 260, 40, "Voice Fusion", &font_ui_32);
    caption(ui->audio_advanced_eq_label, p, 42, 275, 260, 40, "Equalizer", &font_ui_32);
    caption(ui->audio_advanced_echo_label, p, 350, 275, 260, 40, "Echo", &font_ui_32);
    caption(ui->audio_advanced_reverb_label, p, 42, 461, 260, 40, "Reverb", &font_ui_32);
    caption(ui->audio_advanced_denoise_label, p, 350, 461, 260, 40, "Noise Reduction", &font_ui_32);
    back_btn(ui->audio_advanced_effects_back_btn, ui->audio_advanced_effects_back_btn_label, p, 23,
             30);
    // The line break is part of the title; the 50 px label shows the first line only.
    caption(ui->audio_advanced_effects_title_label, p, 291, 60, 360, 50, "Advanced\n", &font_ui_48);
}

// Source tiles at x = 47, 316, 588; their overlay buttons 6 px further left and up, 12 px larger.
void build_gain_panel(ScreenSet* ui) {
    lv_obj_t* p = panel(ui->audio_advanced_gain_cont, ui->audio_advanced_scr, 960, 540, 960, 540,
                        LV_SCROLLBAR_MODE_OFF, true);
    // Both groups get the same rectangle from group(), so just one should be visible at a time.
    // Their children use coordinates relative to the group and are shown or hidden along with it.
    lv_obj_t* mic = group(ui->audio_advanced_mic_type_cont, p, false);
    tile(ui->audio_advanced_condenser_cont, mic, 47, 18, 230, 180);
    tile(ui->audio_advanced_dynamic_cont, mic, 316, 18, 230, 180);
    tile(ui->audio_advanced_instrument_cont, mic, 588, 18, 230, 180);
    advanced_overlay_btn(ui->audio_advanced_condenser_btn, ui->audio_advanced_condenser_btn_label,
                         mic, 41, 12, 242, 192, 20);
    advanced_overlay_btn(ui->audio_advanced_dynamic_btn, ui->audio_advanced_dynamic_btn_label, mic,
                         310, 12, 242, 192, 20);
    advanced_overlay_btn(ui->audio_advanced_instrument_btn, ui->audio_advanced_instrument_btn_label,
                         mic, 582, 12, 242, 192, 20);
    icon(ui->audio_advanced_condenser_img, mic, 109, 32, 100, 100, &img_audio_advanced_condenser);
    icon(ui->audio_advanced_dynamic_img, mic, 382, 32, 100, 100, &img_audio_advanced_dynamic);
    icon(ui->audio_advanced_instrument_img, mic, 654, 32, 100, 100, &img_audio_advanced_instrument);
    caption(ui->audio_advanced_condenser_label, mic, 62, 152, 200, 40, "Condenser", &font_ui_40);
    caption(ui->audio_advanced_dynamic_label, mic, 331, 152, 200, 40, "Dynamic", &font_ui_40);
    caption(ui->audio_advanced_instrument_label, mic, 602, 152, 200, 40, "Instrument", &font_ui_40);

    // The line input offers no choice: it has one tile at the middle source's place, no overlay
    // button, and it reuses the dynamic microphone's picture.
    lv_obj_t* line = group(ui->audio_advanced_line_in_cont, p, true);
    tile(ui->audio_advanced_line_in_tile_cont, line, 316, 18, 230, 180, kTileOn);
    icon(ui->audio_advanced_line_in_img, line, 382, 32, 100, 100, &img_audio_advanced_dynamic);
    caption(ui->audio_advanced_line_in_label, line, 331, 152, 200, 40, "Line In", &font_ui_40);

    // The level bar belongs to the panel and not to a group, so it stays visible whichever group
    // is shown, and it is created after both to lie above them. Radius 90 exceeds half of the 120
    // px height, which LVGL limits to 60, so the ends are full half circles.
    lv_obj_set_style_radius(tile(ui->audio_advanced_level_cont, p, 76, 373, 800, 120), 90, kMain);
    caption(ui->audio_advanced_gain_value_label, p, 559, 414, 166, 43, "20dB", &font_ui_40);
    text_align(caption(ui->audio_advanced_level_label, p, 129, 414, 166, 43, "Level", &font_ui_40),
               LV_TEXT_ALIGN_LEFT);
    caption(ui->audio_advanced_gain_title_label, p, 320, 60, 360, 50, "Gain", &font_ui_48);
    // The value label from 559 to 725 stands between minus, ending at 542, and plus, starting at
    // 745. The pictures are passed in opposite order: minus turns from grey to green when pressed,
    // plus from green to grey.
    gain_btn(ui->audio_advanced_gain_minus_imgbtn, ui->audio_advanced_gain_minus_imgbtn_label, p,
             442, &img_minus_grey_100, &img_minus_green_100);
    gain_btn(ui->audio_advanced_gain_plus_imgbtn, ui->audio_advanced_gain_plus_imgbtn_label, p, 745,
             &img_plus_green_100, &img_plus_grey_100);
    img_bg_btn(ui->audio_advanced_gain_back_btn, ui->audio_advanced_gain_back_btn_label, p, 23, 30,
               95, 95, 5, &img_back, &font_ui_40);
}

}  // namespace

// The screen must exist before the builders run, since they read it from the ScreenSet as their
// parent. The gain panel is built after the effects panel and so covers it at their common place
// when shown.
void setup_screen_audio_advanced(ScreenSet* ui) {
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->audio_advanced_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, audio_advanced), scr, points);
    build_advanced_panel(ui);
    build_effects_panel(ui);
    build_gain_panel(ui);
    // LVGL postpones position and size calculation; forcing it here makes the coordinates valid
    // before any event handler is attached.
    lv_obj_update_layout(scr);
    bind_events_audio_advanced(ui);
}
