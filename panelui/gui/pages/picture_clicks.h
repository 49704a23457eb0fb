// Pictures laid on a row or a button (radio marks, icons, chevrons) are built clickable, and a
// clickable picture takes the touch that was meant for the row under it. A page takes their click
// flag off each time it shows their panel. Main thread.
#pragma once

#include "lvgl.h"

// The images and image buttons among `panel`'s own children stop taking touches: a touch on one
// reaches the row or button under it.
void pictures_pass_clicks(lv_obj_t* panel);
