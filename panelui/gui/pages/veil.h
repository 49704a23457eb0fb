// A veil ("Recording active! Stop first.") laid over a panel blocks its controls while a
// recording runs; the panel's back button must stay reachable, so it rides on the veil while the
// veil is shown, at the same place on the screen.
#pragma once

#include "lvgl.h"

// Shows or hides `veil`; `back` moves onto the veil while shown and back into `panel` after.
void veil_show(lv_obj_t* veil, lv_obj_t* back, lv_obj_t* panel, bool on);
