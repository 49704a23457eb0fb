// The fixed theme: the few looks the screens expect from the toolkit without setting them.
// Screens set nearly everything themselves, so the theme is deliberately small:
//  - every object: scrollbar 5 px wide, round, grey 0x808080 at 40 %, 7 px from the edge and
//    7 px from the ends; an outline (3 px, 0x2195F6 at 50 %) while focused by the encoder
//    (FOCUS_KEY);
//  - buttons: blue 0x2195F6 background, white text; pressed darkens by 20 %;
//  - disabled buttons, bars, sliders and switches: colours mixed 50 % towards grey 0x9E9E9E;
//  - bars and sliders: light grey 0xE0E0E0 track, blue indicator, both round; slider knob
//    white, round, 6 px larger than the track on each side;
//  - switches: grey 0xBDBDBD track, blue indicator when checked, white round knob inset 4 px;
//  - button matrices (the on-screen keyboard too): a white card with 8 px padding and 8 px
//    between items; items light grey 0xE0E0E0 with 6 px round corners, blue with white text
//    when checked, darkened by 20 % while pressed; the tab buttons of a tab view
//    have no background of their own (the tab bar shows through), the active one blue text
//    over a 3 px blue bottom border; text area cursor: a 2 px blue bar;
//  - arcs and spinners: 15 px wide rings with round ends, light grey track, blue indicator; the
//    arc's knob stays unstyled (transparent).
// Plain objects, labels and screens get no background, border or padding from the theme.
#include "core/internal.h"

namespace {

const lv_color_t kPrimary = lv_color_hex(0x2195F6);

lv_color_t darken_cb(const lv_color_filter_dsc_t*, lv_color_t c, lv_opa_t opa) {
    return lv_color_darken(c, opa);
}
lv_color_t grey_cb(const lv_color_filter_dsc_t*, lv_color_t c, lv_opa_t opa) {
    return lv_color_mix(lv_color_hex(0x9E9E9E), c, opa);
}

struct Styles {
    lv_color_filter_dsc_t darken, grey;
    lv_style_t scrollbar, focus_key, btn, pressed, disabled, track, indicator, knob, slider_knob,
        switch_track, switch_knob, arc_track, arc_indicator, matrix, items, items_checked,
        tab_checked, cursor;

    Styles() {
        lv_color_filter_dsc_init(&darken, darken_cb);
        lv_color_filter_dsc_init(&grey, grey_cb);

        lv_style_init(&scrollbar);
        lv_style_set_width(&scrollbar, 5);
        lv_style_set_radius(&scrollbar, LV_RADIUS_CIRCLE);
        lv_style_set_bg_color(&scrollbar, lv_color_hex(0x808080));
        lv_style_set_bg_opa(&scrollbar, LV_OPA_40);
        lv_style_set_pad_all(&scrollbar, 7);

        lv_style_init(&focus_key);
        lv_style_set_outline_width(&focus_key, 3);
        lv_style_set_outline_color(&focus_key, kPrimary);
        lv_style_set_outline_opa(&focus_key, LV_OPA_50);

        lv_style_init(&btn);
        lv_style_set_bg_color(&btn, kPrimary);
        lv_style_set_bg_opa(&btn, LV_OPA_COVER);
        lv_style_set_text_color(&btn, lv_color_white());

        lv_style_init(&pressed);
        lv_style_set_color_filter_dsc(&pressed, &darken);
        lv_style_set_color_filter_opa(&pressed, LV_OPA_20);

        lv_style_init(&disabled);
        lv_style_set_color_filter_dsc(&disabled, &grey);
        lv_style_set_color_filter_opa(&disabled, LV_OPA_50);

        lv_style_init(&track);
        lv_style_set_bg_color(&track, lv_color_hex(0xE0E0E0));
        lv_style_set_bg_opa(&track, LV_OPA_COVER);
        lv_style_set_radius(&track, LV_RADIUS_CIRCLE);

        lv_style_init(&indicator);
        lv_style_set_bg_color(&indicator, kPrimary);
        lv_style_set_bg_opa(&indicator, LV_OPA_COVER);
        lv_style_set_radius(&indicator, LV_RADIUS_CIRCLE);

        lv_style_init(&knob);
        lv_style_set_bg_color(&knob, lv_color_white());
        lv_style_set_bg_opa(&knob, LV_OPA_COVER);
        lv_style_set_radius(&knob, LV_RADIUS_CIRCLE);

        lv_style_init(&slider_knob);
        lv_style_set_pad_all(&slider_knob, 6);

        lv_style_init(&switch_track);
        lv_style_set_bg_color(&switch_track, lv_color_hex(0xBDBDBD));

        lv_style_init(&switch_knob);
        lv_style_set_pad_all(&switch_knob, -4);

        lv_style_init(&matrix);
        lv_style_set_bg_color(&matrix, lv_color_white());
        lv_style_set_bg_opa(&matrix, LV_OPA_COVER);
        lv_style_set_pad_all(&matrix, 8);
        lv_style_set_pad_row(&matrix, 8);
        lv_style_set_pad_column(&matrix, 8);

        lv_style_init(&items);
        lv_style_set_bg_color(&items, lv_color_hex(0xE0E0E0));
        lv_style_set_bg_opa(&items, LV_OPA_COVER);
        lv_style_set_radius(&items, 6);

        lv_style_init(&items_checked);
        lv_style_set_bg_color(&items_checked, kPrimary);
        lv_style_set_text_color(&items_checked, lv_color_white());

        lv_style_init(&tab_checked);
        lv_style_set_text_color(&tab_checked, kPrimary);
        lv_style_set_border_width(&tab_checked, 3);
        lv_style_set_border_color(&tab_checked, kPrimary);
        lv_style_set_border_side(&tab_checked, LV_BORDER_SIDE_BOTTOM);

        lv_style_init(&cursor);
        lv_style_set_bg_color(&cursor, kPrimary);
        lv_style_set_bg_opa(&cursor, LV_OPA_COVER);

        lv_style_init(&arc_track);
        lv_style_set_arc_width(&arc_track, 15);
        lv_style_set_arc_color(&arc_track, lv_color_hex(0xE0E0E0));
        lv_style_set_arc_rounded(&arc_track, true);

        lv_style_init(&arc_indicator);
        lv_style_set_arc_width(&arc_indicator, 15);
        lv_style_set_arc_color(&arc_indicator, kPrimary);
        lv_style_set_arc_rounded(&arc_indicator, true);
    }
};

Styles& styles() {
    static Styles s;
    return s;
}

}  // namespace

void lvgl_core::theme_apply(lv_obj_t* obj) {
    Styles& s = styles();
    lv_obj_add_style(obj, &s.scrollbar, LV_PART_SCROLLBAR);
    lv_obj_add_style(obj, &s.focus_key, LV_STATE_FOCUS_KEY);
    if (lv_obj_check_type(obj, &lv_btn_class)) {
        lv_obj_add_style(obj, &s.btn, 0);
        lv_obj_add_style(obj, &s.pressed, LV_STATE_PRESSED);
        lv_obj_add_style(obj, &s.disabled, LV_STATE_DISABLED);
    } else if (lv_obj_check_type(obj, &lv_bar_class) || lv_obj_check_type(obj, &lv_slider_class)) {
        lv_obj_add_style(obj, &s.track, 0);
        lv_obj_add_style(obj, &s.indicator, LV_PART_INDICATOR);
        lv_obj_add_style(obj, &s.disabled, LV_STATE_DISABLED);
        lv_obj_add_style(obj, &s.disabled, LV_PART_INDICATOR | LV_STATE_DISABLED);
        if (lv_obj_check_type(obj, &lv_slider_class)) {
            lv_obj_add_style(obj, &s.knob, LV_PART_KNOB);
            lv_obj_add_style(obj, &s.slider_knob, LV_PART_KNOB);
        }
    } else if (lv_obj_check_type(obj, &lv_btnmatrix_class) && lv_obj_get_parent(obj) &&
               lv_obj_check_type(lv_obj_get_parent(obj), &lv_tabview_class)) {
        lv_obj_add_style(obj, &s.tab_checked, LV_PART_ITEMS | LV_STATE_CHECKED);
        lv_obj_add_style(obj, &s.pressed, LV_PART_ITEMS | LV_STATE_PRESSED);
    } else if (lv_obj_has_class(obj, &lv_btnmatrix_class)) {
        // Also the on-screen keyboard, a button matrix of its own class: its keys are items.
        lv_obj_add_style(obj, &s.matrix, 0);
        lv_obj_add_style(obj, &s.items, LV_PART_ITEMS);
        lv_obj_add_style(obj, &s.items_checked, LV_PART_ITEMS | LV_STATE_CHECKED);
        lv_obj_add_style(obj, &s.pressed, LV_PART_ITEMS | LV_STATE_PRESSED);
    } else if (lv_obj_check_type(obj, &lv_textarea_class)) {
        lv_obj_add_style(obj, &s.cursor, LV_PART_CURSOR);
    } else if (lv_obj_has_class(obj, &lv_arc_class)) {
        lv_obj_add_style(obj, &s.arc_track, 0);
        lv_obj_add_style(obj, &s.arc_indicator, LV_PART_INDICATOR);
    } else if (lv_obj_check_type(obj, &lv_switch_class)) {
        lv_obj_add_style(obj, &s.track, 0);
        lv_obj_add_style(obj, &s.switch_track, 0);
        lv_obj_add_style(obj, &s.indicator, LV_PART_INDICATOR | LV_STATE_CHECKED);
        lv_obj_add_style(obj, &s.knob, LV_PART_KNOB);
        lv_obj_add_style(obj, &s.switch_knob, LV_PART_KNOB);
        lv_obj_add_style(obj, &s.disabled, LV_STATE_DISABLED);
    }
}
