/*
 * Keeps the transition buttons in step with the mixer's current effect and holds no state of its
 * own. A choice is passed on by page_effect_select, which draws nothing; the highlight is drawn
 * from the mixer's value, on screen load or through page_effect_refresh_if_shown. One table turns
 * an effect number into its button, and the highlight, focus rings and encoder order all go
 * through it.
 */
#include "panelui/gui/pages/page_effect.h"

#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/takes.h"

namespace {

// The button of each effect number, as the screen's layout places them.
lv_obj_t* ScreenSet::*const kButtons[kEffectCount] = {
    &ScreenSet::effect_plain_imgbtn,             // 0
    &ScreenSet::effect_overlap_imgbtn,           // 1
    &ScreenSet::effect_box_out_imgbtn,           // 2
    &ScreenSet::effect_wipe_right_imgbtn,        // 3
    &ScreenSet::effect_wipe_down_imgbtn,         // 4
    &ScreenSet::effect_disc_corner_imgbtn,       // 5
    &ScreenSet::effect_cross_out_imgbtn,         // 6
    &ScreenSet::effect_wipe_left_imgbtn,         // 7
    &ScreenSet::effect_wipe_up_imgbtn,           // 8
    &ScreenSet::effect_split_left_right_imgbtn,  // 9
    &ScreenSet::effect_split_up_down_imgbtn,     // 10
    &ScreenSet::effect_cross_in_imgbtn,          // 11
    &ScreenSet::effect_bars_right_imgbtn,        // 12
    &ScreenSet::effect_box_in_imgbtn,            // 13
    &ScreenSet::effect_disc_out_imgbtn,          // 14
};

// Focus order of the encoder, by effect number.
constexpr int kFocusOrder[kEffectCount] = {4, 3, 1, 0, 14, 13, 5, 11, 6, 2, 8, 7, 9, 10, 12};

// Also false before there is a display or the screen is built.
bool effect_active() {
    lv_disp_t* d = lv_disp_get_default();
    return d && g_screen_set.effect_scr && lv_disp_get_scr_act(d) == g_screen_set.effect_scr;
}

}  // namespace

lv_obj_t* page_effect_button(int effect) {
    if (effect < 0 || effect >= kEffectCount) return nullptr;
    return g_screen_set.*kButtons[effect];
}

void page_effect_select(int effect) {
    transition_effect_set(effect);
}

void page_effect_btns_reset() {
    for (int n = 0; n < kEffectCount; ++n)
        if (lv_obj_t* b = page_effect_button(n))
            lv_obj_clear_state(b, LV_STATE_PRESSED | LV_STATE_CHECKED);
}

void page_effect_btn_press(int position) {
    if (lv_obj_t* b = page_effect_button(position))
        lv_obj_add_state(b, LV_STATE_PRESSED | LV_STATE_CHECKED);
}

void page_effect_query() {
    transition_effect_query();
}

// The range check comes before the reset, so a number without a button leaves the old highlight
// standing.
void page_effect_show_current() {
    const int current = transition_effect_get();
    if (current < 0 || current >= kEffectCount) return;
    // Needed because page_effect_btn_press leaves the other buttons alone; without it the previous
    // effect would stay lit too.
    page_effect_btns_reset();
    page_effect_btn_press(current);
}

void page_effect_focus_style_init() {
    gui_style_focus_ring(g_screen_set.effect_back_btn);
    for (int n = 0; n < kEffectCount; ++n)
        gui_style_focus_ring(page_effect_button(n));
}

void page_effect_group_init() {
    lv_group_t* g = lv_group_get_default();
    if (!g) return;
    // Emptied first, so that repeated loads do not pile up entries; the encoder then starts at
    // effect 4, goes on to 3, and reaches Back last.
    lv_group_remove_all_objs(g);
    for (int n : kFocusOrder)
        if (lv_obj_t* b = page_effect_button(n)) lv_group_add_obj(g, b);
    if (g_screen_set.effect_back_btn) lv_group_add_obj(g, g_screen_set.effect_back_btn);
}

void page_effect_loaded() {
    if (!effect_active()) return;
    page_effect_btns_reset();
    page_effect_query();
    // The query does not wait, so this draws the effect stored so far.
    if (effect_active()) page_effect_show_current();
    page_effect_focus_style_init();
    page_effect_group_init();
}

void page_effect_refresh_if_shown() {
    if (effect_active()) page_effect_show_current();
}
