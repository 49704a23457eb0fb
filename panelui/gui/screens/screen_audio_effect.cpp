// Audio effect screen: one band over the lower multiview from y = 460 with the switch column, the
// effect's name between arrows, the reset button and six parameter cells; the noise-reduction
// level panel at the cells' place; veils over the cells and the one-parameter editor on top, all
// hidden at build. Buttons created after the arcs cover them, so a press on a ring opens the
// editor instead of dragging the arc.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"
#include "panelui/gui/screens/screen_set.h"

using namespace screen_kit;

namespace {

// Builds the audio effect screen as a stack of layers and connects its main controls. Setup
// creates the screen, then the band, the cells, the noise-reduction panel, the veils and the
// editor as siblings, so each later layer covers the earlier ones wherever they overlap.
// Alternatives for one place are all built at once with hidden flags, so changing the view means
// changing flags and not rebuilding. Every created object is stored in the ScreenSet, and the
// binding step reads those fields, which is why it runs last.
constexpr lv_style_selector_t kMain = LV_PART_MAIN | LV_STATE_DEFAULT;
constexpr lv_style_selector_t kDisabled = LV_PART_MAIN | LV_STATE_DISABLED;
constexpr uint32_t kDark = 0x292929;
constexpr uint32_t kShade = 0x858585;
constexpr uint32_t kGreen = 0x21CB7F;

lv_color_t hex(uint32_t c) {
    return lv_color_hex(c);
}

// As the border is only made transparent, any width it has still insets the children in LVGL.
// Coordinates inside such a panel therefore count from within that border, which matters when
// comparing them with objects placed directly on the screen.
lv_obj_t* frameless(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                    lv_coord_t h, uint32_t bg, lv_coord_t radius, bool hidden) {
    lv_obj_t* p = panel(field, parent, x, y, w, h, LV_SCROLLBAR_MODE_OFF, hidden, bg);
    lv_obj_set_style_border_opa(p, 0, kMain);
    lv_obj_set_style_radius(p, radius, kMain);
    return p;
}

// The opacity is set on the background alone, so children placed in a shaded panel keep their full
// strength. Setting the object's overall opacity instead would fade the switches in the left
// column as well.
lv_obj_t* shaded(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                 lv_coord_t h, lv_opa_t opa, bool hidden) {
    lv_obj_t* p = frameless(field, parent, x, y, w, h, kShade, 60, hidden);
    lv_obj_set_style_bg_opa(p, opa, kMain);
    return p;
}
// Of 255, 49 is about 19 %, a faint backdrop behind controls, while 163 is about 64 %, enough for
// a veil to dim the cells and still leave them readable.
constexpr lv_opa_t kShadeOpa = 49;
constexpr lv_opa_t kVeilOpa = 163;

// The on picture shows normally, the off picture while the button is disabled.
void switch_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                lv_coord_t y, lv_coord_t w, lv_coord_t h, lv_coord_t radius, const char* text,
                const lv_img_dsc_t* on, const lv_img_dsc_t* off, uint32_t disabled_text,
                const lv_font_t* disabled_font) {
    lv_obj_t* b = transparent_btn(field, label_field, parent, x, y, w, h, radius, &font_ui_48);
    // transparent_btn has to run first, because it fills label_field; before that call there is no
    // label to write to.
    lv_label_set_text(label_field, text);
    lv_obj_set_style_bg_img_src(b, on, kMain);
    lv_obj_set_style_bg_img_opa(b, 255, kMain);
    // From here on, values apply while the button is disabled and win over the default ones.
    // Turning a switch off visually therefore takes just the disabled state, with no change of
    // picture source by the caller.
    lv_obj_set_style_bg_opa(b, 0, kDisabled);
    lv_obj_set_style_border_width(b, 0, kDisabled);
    lv_obj_set_style_radius(b, 5, kDisabled);
    lv_obj_set_style_shadow_width(b, 0, kDisabled);
    lv_obj_set_style_bg_img_src(b, off, kDisabled);
    lv_obj_set_style_bg_img_opa(b, 255, kDisabled);
    lv_obj_set_style_text_opa(b, 255, kDisabled);
    // Text colour and font are inherited in LVGL, so setting them on the button reaches its label
    // unless the label has its own. The letter buttons pass white and the 48 px font here, and so
    // look alike in both states.
    lv_obj_set_style_text_color(b, hex(disabled_text), kDisabled);
    lv_obj_set_style_text_font(b, disabled_font, kDisabled);
}

// Radius 50 on a 100 px square gives a circle, centred in the 260 px column by 80 px on either
// side. With the power button at y = 16, the steps of 116 give 132, 248 and 364, leaving 16 px
// between buttons and below the last one.
void band_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t y,
              const char* letter) {
    switch_btn(field, label_field, parent, 80, y, 100, 100, 50, letter, &img_audio_effect_band_on,
               &img_audio_effect_band_off, kWhite, &font_ui_48);
}

// Checkable, with checked images equal to the unchecked ones.
void step_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
              lv_coord_t y, const lv_img_dsc_t* released, const lv_img_dsc_t* pressed) {
    lv_obj_t* b =
        imgbtn(field, label_field, parent, x, y, 80, 80, released, pressed, &font_ui_40, true);
    // Clicking also toggles the checked state, so both checked pictures are set, which keeps the
    // button's look the same after an odd number of clicks.
    lv_imgbtn_set_src(b, LV_IMGBTN_STATE_CHECKED_RELEASED, nullptr, released, nullptr);
    lv_imgbtn_set_src(b, LV_IMGBTN_STATE_CHECKED_PRESSED, nullptr, pressed, nullptr);
}

void overlay_btn(lv_obj_t*& field, lv_obj_t*& label_field, lv_obj_t* parent, lv_coord_t x,
                 lv_coord_t y, lv_coord_t w, lv_coord_t h, lv_coord_t radius,
                 const lv_font_t* font) {
    transparent_btn(field, label_field, parent, x, y, w, h, radius, font);
}

// Both sliders of this screen run from 0 to 100 whatever the parameter's unit, so a value in Hz
// has to be scaled before it is set here, unless the range is changed. The range is set before the
// value because LVGL limits a value to the current range. The outline is left to the caller, as
// the two sliders differ in it.
void effect_slider(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                   lv_coord_t h) {
    lv_obj_t* s = lv_slider_create(parent);
    field = s;
    lv_obj_set_pos(s, x, y);
    lv_obj_set_size(s, w, h);
    lv_slider_set_range(s, 0, 100);
    lv_slider_set_mode(s, LV_BAR_MODE_NORMAL);
    lv_slider_set_value(s, 50, LV_ANIM_OFF);
    lv_obj_set_style_bg_color(s, hex(0x616161), kMain);
    lv_obj_set_style_bg_opa(s, 60, kMain);
    lv_obj_set_style_bg_grad_dir(s, LV_GRAD_DIR_NONE, kMain);
    lv_obj_set_style_radius(s, 50, kMain);
    lv_obj_set_style_shadow_width(s, 0, kMain);
    const lv_style_selector_t ind = LV_PART_INDICATOR | LV_STATE_DEFAULT;
    lv_obj_set_style_bg_color(s, hex(kGreen), ind);
    lv_obj_set_style_bg_opa(s, 255, ind);
    lv_obj_set_style_bg_grad_dir(s, LV_GRAD_DIR_NONE, ind);
    lv_obj_set_style_radius(s, 50, ind);
    const lv_style_selector_t knob = LV_PART_KNOB | LV_STATE_DEFAULT;
    lv_obj_set_style_bg_color(s, hex(kGreen), knob);
    lv_obj_set_style_bg_opa(s, 255, knob);
    lv_obj_set_style_bg_grad_dir(s, LV_GRAD_DIR_NONE, knob);
    lv_obj_set_style_bg_img_src(s, &img_audio_effect_knob, knob);
    lv_obj_set_style_bg_img_opa(s, 255, knob);
    lv_obj_set_style_radius(s, 50, knob);
    // Focus changes the knob's fill to blue. The knob picture is not set again for this state, so
    // the one given for the default state still applies.
    const lv_style_selector_t knob_focused = LV_PART_KNOB | LV_STATE_FOCUSED;
    lv_obj_set_style_bg_color(s, hex(0x2195F6), knob_focused);
    lv_obj_set_style_bg_opa(s, 255, knob_focused);
    lv_obj_set_style_bg_grad_dir(s, LV_GRAD_DIR_NONE, knob_focused);
    lv_obj_set_style_radius(s, 50, knob_focused);
}

lv_obj_t* big_caption(lv_obj_t*& field, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w,
                      lv_coord_t h, const char* text) {
    lv_obj_t* l = label(field, parent, x, y, w, h, text, kWhite, &font_ui_48);
    letter_space(l, 2);
    return l;
}

// A full grey ring from 12 o'clock with a green part for the value.
void value_arc(lv_obj_t*& field, lv_obj_t* parent) {
    lv_obj_t* a = lv_arc_create(parent);
    field = a;
    lv_arc_set_mode(a, LV_ARC_MODE_NORMAL);
    lv_arc_set_range(a, 0, 100);
    // LVGL counts arc angles clockwise from 3 o'clock, so the rotation of 270 moves the start to
    // 12 o'clock. The background spans the full 360 degrees, and the value 50 of 100 maps to 180
    // degrees: the right half is green, down to 6 o'clock.
    lv_arc_set_bg_angles(a, 0, 360);
    lv_arc_set_value(a, 50);
    lv_arc_set_rotation(a, 270);
    lv_obj_set_pos(a, 145, 40);
    lv_obj_set_size(a, 170, 170);
    lv_obj_set_style_bg_opa(a, 0, kMain);
    lv_obj_set_style_border_width(a, 0, kMain);
    lv_obj_set_style_arc_width(a, 14, kMain);
    lv_obj_set_style_arc_opa(a, 255, kMain);
    lv_obj_set_style_arc_color(a, hex(0x95979E), kMain);
    lv_obj_set_style_radius(a, 6, kMain);
    lv_obj_set_style_pad_top(a, 0, kMain);
    lv_obj_set_style_pad_right(a, 0, kMain);
    lv_obj_set_style_pad_bottom(a, 0, kMain);
    lv_obj_set_style_pad_left(a, 0, kMain);
    lv_obj_set_style_shadow_width(a, 0, kMain);
    const lv_style_selector_t ind = LV_PART_INDICATOR | LV_STATE_DEFAULT;
    lv_obj_set_style_arc_width(a, 14, ind);
    lv_obj_set_style_arc_opa(a, 255, ind);
    lv_obj_set_style_arc_color(a, hex(0x32FF00), ind);
    const lv_style_selector_t knob = LV_PART_KNOB | LV_STATE_DEFAULT;
    // The knob is transparent and has no padding, so the end of the green part is the only mark of
    // the value.
    lv_obj_set_style_bg_opa(a, 0, knob);
    lv_obj_set_style_pad_top(a, 0, knob);
    lv_obj_set_style_pad_right(a, 0, knob);
    lv_obj_set_style_pad_bottom(a, 0, knob);
    lv_obj_set_style_pad_left(a, 0, knob);
}

// Holds the addresses of one cell's ScreenSet fields, so that cell() can fill any of the six sets
// through the same code. Each pointer is dereferenced there and must be valid. The members all
// have one type and are initialised by position, so swapping two of them here or in the macro
// compiles without complaint and stores objects in the wrong fields.
struct CellFields {
    lv_obj_t **tile, **plus, **plus_label, **minus, **minus_label, **arc, **value, **name, **ring,
        **ring_label;
};
// The number is pasted into the field names, so it must be a plain literal: 3 gives
// audio_effect_item3_cont, while a loop variable would paste its own name. That is why the six
// calls are written out.
#define AUDIO_EFFECT_CELL(ui, n)                                                                 \
    CellFields {                                                                                 \
        &(ui)->audio_effect_item##n##_cont, &(ui)->audio_effect_item##n##_plus_imgbtn,           \
            &(ui)->audio_effect_item##n##_plus_imgbtn_label,                                     \
            &(ui)->audio_effect_item##n##_minus_imgbtn,                                          \
            &(ui)->audio_effect_item##n##_minus_imgbtn_label, &(ui)->audio_effect_item##n##_arc, \
            &(ui)->audio_effect_item##n##_value_label, &(ui)->audio_effect_item##n##_name_label, \
            &(ui)->audio_effect_item##n##_btn, &(ui)->audio_effect_item##n##_btn_label           \
    }

// Cell i stands at (20 + 494 c, 20 + 240 r) with c = (i - 1) mod 3, r = (i - 1) div 3; the step
// buttons' places are given per cell since two cells differ.
void cell(const CellFields& f, lv_obj_t* holder, lv_coord_t x, lv_coord_t y, lv_point_t plus,
          lv_point_t minus) {
    // Everything below is placed relative to this tile, so moving a cell takes only its x and y.
    lv_obj_t* t = frameless(*f.tile, holder, x, y, 460, 220, kDark, 42, false);
    step_btn(*f.plus, *f.plus_label, t, plus.x, plus.y, &img_audio_effect_plus_green,
             &img_audio_effect_plus_grey);
    step_btn(*f.minus, *f.minus_label, t, minus.x, minus.y, &img_audio_effect_minus_grey,
             &img_audio_effect_minus_green);
    // The ring is centred in the tile: 145 + 170 / 2 = 230, half of 460. The value label shares
    // that centre, 150 + 160 / 2 = 230, and sits inside the ring. The button must stay last, with
    // the ring's exact rectangle, to receive its presses.
    value_arc(*f.arc, t);
    label(*f.value, t, 150, 110, 160, 32, "20000Hz", kWhite, &font_ui_32);
    label(*f.name, t, 10, 5, 440, 32, "20000Hz", kWhite, &font_ui_32);
    overlay_btn(*f.ring, *f.ring_label, t, 145, 40, 170, 170, 90, &font_ui_16);
}
// With 80 px buttons the pair is symmetrical: minus stands 24 px from the left edge, and plus ends
// at 436, 24 px before the right edge at 460. Each is 41 px away from the ring.
constexpr lv_point_t kPlus = {356, 106};
constexpr lv_point_t kMinus = {24, 106};

void build_main_band(ScreenSet* ui) {
    lv_obj_t* band = frameless(ui->audio_effect_main_cont, ui->audio_effect_scr, 0, 460, 1920, 620,
                               kPanelBg, 0, false);
    // The equalizer column and the single-switch column below have the same rectangle, and only
    // the latter starts visible. Whoever shows one has to hide the other, as their fills are
    // translucent and both sets of buttons would show.
    lv_obj_t* eq = shaded(ui->audio_effect_eq_cont, band, 62, 120, 260, 480, kShadeOpa, true);
    // The power button's label is a bare line break and shows nothing.
    switch_btn(ui->audio_effect_eq_power_btn, ui->audio_effect_eq_power_btn_label, eq, 80, 16, 100,
               100, 50, "\n", &img_audio_effect_power_on, &img_audio_effect_power_off, kBlack,
               &font_ui_12);
    band_btn(ui->audio_effect_band_h_btn, ui->audio_effect_band_h_btn_label, eq, 132, "H");
    band_btn(ui->audio_effect_band_m_btn, ui->audio_effect_band_m_btn_label, eq, 248, "M");
    band_btn(ui->audio_effect_band_l_btn, ui->audio_effect_band_l_btn_label, eq, 364, "L");
    lv_obj_t* enable =
        shaded(ui->audio_effect_enable_cont, band, 62, 120, 260, 480, kShadeOpa, false);
    switch_btn(ui->audio_effect_enable_btn, ui->audio_effect_enable_btn_label, enable, 86, 95, 88,
               300, 20, "", &img_audio_effect_toggle_on, &img_audio_effect_toggle_off, kBlack,
               &font_ui_12);
    img_bg_btn(ui->audio_effect_back_btn, ui->audio_effect_back_btn_label, band, 22, 10, 95, 95, 48,
               &img_back, &font_ui_16);
    title_label(ui->audio_effect_title_label, band, 758, 26, 400, 49, "Noise Reduction");
    img(ui->audio_effect_right_img, band, 1170, 25, 35, 50, &img_arrow_right_small, true);
    img(ui->audio_effect_left_img, band, 709, 25, 35, 50, &img_arrow_left_small, true);
    // The 80 px arrow buttons reach a few pixels over the title label: the left one ends at 767
    // while the title starts at 758. Being created after the title, they still get the presses
    // there.
    overlay_btn(ui->audio_effect_right_btn, ui->audio_effect_right_btn_label, band, 1147, 9, 80, 80,
                20, &font_ui_40);
    overlay_btn(ui->audio_effect_left_btn, ui->audio_effect_left_btn_label, band, 687, 9, 80, 80,
                20, &font_ui_40);
    imgbtn(ui->audio_effect_reset_imgbtn, ui->audio_effect_reset_imgbtn_label, band, 1758, 5, 100,
           100, &img_reset_dark_100, &img_reset_light_100, &font_ui_12, true);
}

// The holder is a child of the screen and not of the band, so hiding the band would leave the
// cells standing. As an example of the grid, cell 5 has column 1 and row 1 and lands at (20 + 494,
// 20 + 240) = (514, 260).
void build_cells(ScreenSet* ui) {
    lv_obj_t* holder = frameless(ui->audio_effect_items_cont, ui->audio_effect_scr, 379, 568, 1497,
                                 504, kPanelBg, 0, false);
    lv_obj_set_style_bg_opa(holder, 0, kMain);
    shaded(ui->audio_effect_items_bg_cont, holder, 7, 9, 1476, 480, kShadeOpa, false);
    cell(AUDIO_EFFECT_CELL(ui, 1), holder, 20, 20, kPlus, kMinus);
    cell(AUDIO_EFFECT_CELL(ui, 2), holder, 514, 20, kPlus, {5, 103});
    cell(AUDIO_EFFECT_CELL(ui, 3), holder, 1008, 20, kPlus, kMinus);
    cell(AUDIO_EFFECT_CELL(ui, 4), holder, 20, 260, kPlus, kMinus);
    cell(AUDIO_EFFECT_CELL(ui, 5), holder, 514, 260, kPlus, kMinus);
    cell(AUDIO_EFFECT_CELL(ui, 6), holder, 1008, 260, {355, 105}, kMinus);
}
#undef AUDIO_EFFECT_CELL

// Takes exactly the rectangle of the cell holder and has no fill of its own, just the faint
// backdrop. Shown without hiding the cells, it would let them shine through.
void build_denoise_panel(ScreenSet* ui) {
    lv_obj_t* p = frameless(ui->audio_effect_denoise_cont, ui->audio_effect_scr, 379, 568, 1497,
                            504, kPanelBg, 0, true);
    lv_obj_set_style_bg_opa(p, 0, kMain);
    shaded(ui->audio_effect_denoise_bg_cont, p, 7, 9, 1480, 480, kShadeOpa, false);
    img(ui->audio_effect_denoise_scale_img, p, 49, 54, 1400, 400, &img_audio_effect_denoise_scale,
        true);
    // The slider is created after the scale picture so that it lies on top of it.
    effect_slider(ui->audio_effect_denoise_slider, p, 151, 198, 1180, 60);
    lv_obj_set_style_outline_width(ui->audio_effect_denoise_slider, 0, kMain);
}

// Veils from (388, 580): over all cells, then over the left, middle and right columns.
void build_veils(ScreenSet* ui) {
    lv_obj_t* scr = ui->audio_effect_scr;
    // The column veils repeat the cells' spacing of 494: 388, 882 and 1376. The middle one spans
    // 882 to 1368, while its cells 2 and 5 run from 379 + 514 = 893 to 1353. As the veils belong
    // to the screen, hiding the cell holder does not hide them.
    shaded(ui->audio_effect_items_veil_cont, scr, 388, 580, 1476, 480, kVeilOpa, true);
    shaded(ui->audio_effect_band_h_veil_cont, scr, 388, 580, 486, 480, kVeilOpa, true);
    shaded(ui->audio_effect_band_m_veil_cont, scr, 882, 580, 486, 480, kVeilOpa, true);
    shaded(ui->audio_effect_band_l_veil_cont, scr, 1376, 580, 486, 480, kVeilOpa, true);
}

// Covers the whole band with light grey at 102 of 255, which is 40 %, so the band stays visible
// behind the editor. All parts are children of this cover, so its hidden flag alone opens or
// closes the editor.
void build_editor(ScreenSet* ui) {
    lv_obj_t* o = frameless(ui->audio_effect_item_cont, ui->audio_effect_scr, 0, 460, 1920, 620,
                            0xD9D7D7, 0, true);
    lv_obj_set_style_bg_opa(o, 102, kMain);
    // The dark panel is a sibling of the controls and not their parent: it must be created before
    // them, and their positions count from the cover. The slider, value and name are centred on x
    // = 960, as the panel is: 220 + 1480 / 2 = 960.
    frameless(ui->audio_effect_item_panel_cont, o, 220, 90, 1480, 480, kDark, 60, false);
    transparent_btn(ui->audio_effect_item_close_btn, ui->audio_effect_item_close_btn_label, o, 1569,
                    108, 100, 100, 80, &font_ui_48);
    lv_label_set_text(ui->audio_effect_item_close_btn_label, "X");
    big_caption(ui->audio_effect_item_value_label, o, 810, 415, 300, 48, "7500Hz");
    effect_slider(ui->audio_effect_item_slider, o, 371, 288, 1178, 58);
    lv_obj_set_style_outline_width(ui->audio_effect_item_slider, 1, kMain);
    lv_obj_set_style_outline_opa(ui->audio_effect_item_slider, 255, kMain);
    lv_obj_set_style_outline_color(ui->audio_effect_item_slider, hex(0x2195F6), kMain);
    big_caption(ui->audio_effect_item_name_label, o, 760, 142, 400, 48, "High Bell");
}

}  // namespace

// The order of the builders decides what covers what: the veils need the cells below them, and the
// editor has to come last to lie over everything. The layout is calculated before the events are
// bound, so handlers find valid coordinates.
void setup_screen_audio_effect(ScreenSet* ui) {
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->audio_effect_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, audio_effect), scr, points);
    build_main_band(ui);
    build_cells(ui);
    build_denoise_panel(ui);
    build_veils(ui);
    build_editor(ui);
    lv_obj_update_layout(scr);
    bind_events_audio_effect(ui);
}

// The page registers the remaining controls' callbacks itself on the first load.
void bind_events_audio_effect(ScreenSet* ui) {
    struct Binding {
        lv_obj_t* obj;
        lv_event_cb_t cb;
    };
    // The table copies the object pointers when it is initialised, so every field named here must
    // have been filled by the builders before. It may be a local, because LVGL keeps the pointer
    // and callback of each registration, not the table.
    const Binding bindings[] = {
        {ui->audio_effect_scr, page_audio_effect_screen_event},
        {ui->audio_effect_eq_power_btn, page_audio_effect_eq_power_event},
        {ui->audio_effect_band_h_btn, page_audio_effect_band_h_event},
        {ui->audio_effect_band_m_btn, page_audio_effect_band_m_event},
        {ui->audio_effect_band_l_btn, page_audio_effect_band_l_event},
        {ui->audio_effect_enable_btn, page_audio_effect_enable_event},
        {ui->audio_effect_back_btn, page_audio_effect_back_event},
        {ui->audio_effect_right_btn, page_audio_effect_arrow_right_event},
        {ui->audio_effect_left_btn, page_audio_effect_arrow_left_event},
    };
    // LV_EVENT_ALL delivers every event code, drawing and deletion included, so each handler has
    // to check the code itself. LVGL does not filter duplicates: a second call on the same objects
    // would make each handler run twice per event.
    for (const Binding& b : bindings)
        lv_obj_add_event_cb(b.obj, b.cb, LV_EVENT_ALL, nullptr);
}
