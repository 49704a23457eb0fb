// The audio mixer screen's static style records of its two tab views' buttons, for tests that
// check a rebuild starts them afresh. GUI thread only.
#pragma once

#include "lvgl.h"

// tabview 0 is the MIC panel's, 1 the IN panel's; record 0 MAIN, 1 ITEMS, 2 ITEMS|CHECKED.
const lv_style_t* audio_tab_style(int tabview, int record);
