// Tips screen: the system's full-screen message over the lower half (title, message, busy spinner,
// action button), all empty at build; the page code fills it on every load.
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"
#include "panelui/gui/screens/screen_set.h"

using namespace screen_kit;

namespace {

constexpr lv_style_selector_t kMain = LV_PART_MAIN | LV_STATE_DEFAULT;
constexpr uint32_t kAccent = 0x2FDA64;

void busy_spinner(lv_obj_t*& field, lv_obj_t* parent) {
    lv_obj_t* s = lv_spinner_create(parent, 1000, 60);
    field = s;
    lv_obj_set_pos(s, 860, 120);
    lv_obj_set_size(s, 200, 200);
    lv_obj_set_style_pad_all(s, 5, kMain);
    lv_obj_set_style_bg_opa(s, 0, kMain);
    lv_obj_set_style_arc_width(s, 12, kMain);
    lv_obj_set_style_arc_opa(s, 255, kMain);
    lv_obj_set_style_arc_color(s, lv_color_hex(0xD5D6DE), kMain);
    lv_obj_set_style_shadow_width(s, 0, kMain);
    const lv_style_selector_t ind = LV_PART_INDICATOR | LV_STATE_DEFAULT;
    lv_obj_set_style_arc_width(s, 12, ind);
    lv_obj_set_style_arc_opa(s, 255, ind);
    lv_obj_set_style_arc_color(s, lv_color_hex(kAccent), ind);
}

}  // namespace

void setup_screen_tips(ScreenSet* ui) {
    static HeaderPoints points;
    lv_obj_t* scr = screen(ui->tips_scr);
    common_header(SCREEN_HEADER_FIELDS(ui, tips), scr, points);
    lv_obj_t* p = panel(ui->tips_main_cont, scr, 0, 540, 1920, 540, LV_SCROLLBAR_MODE_OFF, false);
    letter_space(label(ui->tips_message_label, p, 92, 330, 1735, 179, "", kWhite, &font_ui_48), 2);
    // Built at x 639; the page code places it at 640 on every load.
    letter_space(label(ui->tips_title_label, p, 639, 36, 641, 72, "", kAccent, &font_ui_48), 2);
    busy_spinner(ui->tips_spinner, p);
    btn(ui->tips_action_btn, ui->tips_action_btn_label, p, 800, 171, 319, 79, kAccent, 60, kWhite,
        &font_ui_40, "");
    lv_obj_update_layout(scr);
    bind_events_tips(ui);
}
