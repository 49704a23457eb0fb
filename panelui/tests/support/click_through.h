// Pictures that stop a tap meant for what lies under them. The page code takes the click flag off
// the marks, icons and chevrons of a panel when it shows the panel; a picture that keeps it
// swallows the tap that should reach its row or button.
#pragma once

#include <string>
#include <vector>

#include "lvgl.h"

// The pictures (images and image buttons) below `root` that are shown and that a tap at their
// centre reaches while, without them, the tap would reach a button (a row, a box): each by its
// ScreenSet field name. A picture below its panel's fold is scrolled into view first.
std::vector<std::string> pictures_over_buttons(lv_obj_t* root);
