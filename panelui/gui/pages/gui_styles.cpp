/*
 * Gives widgets their colours and focus borders by writing local style properties, chosen by part
 * and state. The presets share the two helpers for border and text colours and accept null, which
 * they ignore. Each one writes just its own properties and states, so presets applied one after
 * another add up, and a later call wins where both write the same property. One preset instead
 * attaches a single shared style object.
 */
#include "panelui/gui/pages/gui_styles.h"

#include <initializer_list>

namespace {

constexpr uint32_t kGreen = 0x2FDA64;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kDarkGrey = 0x292929;
constexpr uint32_t kBlue = 0x2195F6;
constexpr lv_coord_t kRingWidth = 5;
constexpr lv_coord_t kRingRadius = 48;

// The border is drawn after the children (border_post), so a child that fills the widget cannot
// cover it. The helper does not test for null; its callers do.
void focus_border(lv_obj_t* obj, uint32_t colour) {
    const lv_style_selector_t sel = LV_PART_MAIN | LV_STATE_FOCUSED;
    lv_obj_set_style_border_width(obj, kRingWidth, sel);
    lv_obj_set_style_border_opa(obj, LV_OPA_COVER, sel);
    lv_obj_set_style_border_color(obj, lv_color_hex(colour), sel);
    lv_obj_set_style_border_side(obj, LV_BORDER_SIDE_FULL, sel);
    lv_obj_set_style_border_post(obj, true, sel);
}

}  // namespace

// Writes the default state alone, so focused colours set earlier by another preset stay in force
// while the widget has the focus.
void gui_style_normal(lv_obj_t* obj) {
    if (!obj) return;
    lv_obj_set_style_text_color(obj, lv_color_hex(kWhite), LV_PART_MAIN | LV_STATE_DEFAULT);
    lv_obj_set_style_bg_color(obj, lv_color_hex(kDarkGrey), LV_PART_MAIN | LV_STATE_DEFAULT);
}

void gui_style_selected(lv_obj_t* obj) {
    if (!obj) return;
    // Both states are written because a property set for the focused state outranks the default
    // one; a focus colour left by another preset would otherwise show through.
    for (lv_style_selector_t sel :
         {LV_PART_MAIN | LV_STATE_DEFAULT, LV_PART_MAIN | LV_STATE_FOCUSED}) {
        lv_obj_set_style_text_color(obj, lv_color_hex(kGreen), sel);
        lv_obj_set_style_bg_color(obj, lv_color_hex(kWhite), sel);
    }
    // Hides the focus border by its opacity and leaves its width and colour alone. A later focus
    // preset sets the opacity back to full.
    lv_obj_set_style_border_opa(obj, LV_OPA_TRANSP, LV_PART_MAIN | LV_STATE_FOCUSED);
}

void gui_state_clear(lv_obj_t* obj) {
    if (obj) lv_obj_clear_state(obj, LV_STATE_CHECKED | LV_STATE_FOCUSED | LV_STATE_FOCUS_KEY);
}

void gui_style_focus_ring(lv_obj_t* obj) {
    if (!obj) return;
    const lv_style_selector_t sel = LV_PART_MAIN | LV_STATE_FOCUSED;
    lv_obj_set_style_bg_color(obj, lv_color_hex(kDarkGrey), sel);
    focus_border(obj, kGreen);
    lv_obj_set_style_radius(obj, kRingRadius, sel);
    lv_obj_set_style_text_color(obj, lv_color_hex(kGreen), sel);
}

void gui_style_focus_green(lv_obj_t* obj) {
    if (obj) focus_border(obj, kGreen);
}

void gui_style_focus_blue(lv_obj_t* obj) {
    if (obj) focus_border(obj, kBlue);
}

// Looks at the widget's own hidden flag and not at its parents, so a child of a hidden panel still
// counts as visible. Null counts as not visible.
bool obj_is_visible(const lv_obj_t* obj) {
    return obj && !lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

namespace {

void text_on(lv_obj_t* obj, uint32_t text, uint32_t bg, lv_style_selector_t sel) {
    lv_obj_set_style_text_color(obj, lv_color_hex(text), sel);
    lv_obj_set_style_bg_color(obj, lv_color_hex(bg), sel);
}

}  // namespace

void gui_style_green_on_white(lv_obj_t* obj) {
    if (!obj) return;
    text_on(obj, kGreen, kWhite, LV_PART_MAIN | LV_STATE_DEFAULT);
    text_on(obj, kGreen, kWhite, LV_PART_MAIN | LV_STATE_FOCUSED);
}

void gui_style_green_on_grey(lv_obj_t* obj) {
    if (obj) text_on(obj, kGreen, kDarkGrey, LV_PART_MAIN | LV_STATE_DEFAULT);
}

void gui_style_checked_green(lv_obj_t* obj) {
    if (obj) text_on(obj, kGreen, kWhite, LV_PART_MAIN | LV_STATE_CHECKED);
}

// The toolkit keeps a pointer to an added style instead of a copy, so the style is static and
// outlives the widgets. It is filled once, on the first call with a widget. Local properties
// outrank it, so a border set by the other presets wins.
void gui_style_focus_shared_add(lv_obj_t* obj) {
    static lv_style_t shared;
    static bool made = false;
    if (!obj) return;
    if (!made) {
        lv_style_init(&shared);
        lv_style_set_border_width(&shared, kRingWidth);
        lv_style_set_border_opa(&shared, LV_OPA_COVER);
        lv_style_set_border_color(&shared, lv_color_hex(kGreen));
        made = true;
    }
    lv_obj_add_style(obj, &shared, LV_PART_MAIN | LV_STATE_FOCUSED);
    lv_obj_add_style(obj, &shared, LV_PART_MAIN | LV_STATE_FOCUS_KEY);
}

lv_obj_t* gui_bg_picture_set(lv_obj_t* obj, const void* src) {
    lv_obj_t* screen = lv_scr_act();
    // Tested before anything is created, so a refused call leaves no picture behind.
    if (!obj || !src || !screen) return nullptr;
    lv_obj_t* picture = lv_img_create(screen);
    lv_img_set_src(picture, src);
    // The style stores the pointer, so src must stay valid for as long as obj uses it. The picture
    // object belongs to the active screen and is deleted with it.
    lv_obj_set_style_bg_img_src(obj, src, LV_PART_MAIN);
    return picture;
}
