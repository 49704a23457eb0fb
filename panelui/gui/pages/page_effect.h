// The EFFECT screen's page: fifteen buttons, one per transition effect of the mixer (button n
// selects effect n); the current effect's button is shown pressed. Main thread.
#pragma once

#include "lvgl.h"

constexpr int kEffectCount = 15;

void page_effect_select(int effect);
void page_effect_btns_reset();
void page_effect_show_current();
void page_effect_focus_style_init();
void page_effect_group_init();
void page_effect_loaded();
// Redraws the highlight while the EFFECT screen is shown (the mixer's effect setter calls it).
void page_effect_refresh_if_shown();
// Button of effect n (0-14), null outside or before the screen is built.
lv_obj_t* page_effect_button(int effect);
// Asks the mixer for its current effect without waiting (the answer only stores it).
void page_effect_query();
// The button at table position n (effect n, 0-14) into the pressed state; the others keep
// theirs. Other positions: nothing.
void page_effect_btn_press(int position);
