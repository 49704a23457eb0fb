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

// What a picture that keeps its click flag covers, by object: every shown image or image button
// below `root` (itself included) that takes touches and lies over a shown, clickable button or
// switch drawn before it. The layout is brought up to date first; nothing is scrolled.
namespace click_through {

struct Blocker {
    lv_obj_t* picture;  // an image or image button
    lv_obj_t* under;    // the button or switch drawn below it where they overlap
};

std::vector<Blocker> pictures_over_controls(lv_obj_t* root);
// The shown images and image buttons below `root` that lie over a shown button or switch drawn
// before them, whatever their click flag.
std::vector<Blocker> pictures_on_controls(lv_obj_t* root);
// A widget's ScreenSet field name ("output_disk_img"), "?" when no field holds it.
std::string name_of(lv_obj_t* obj);
// One "picture over control" line per blocker, for a test's message.
std::string describe(const std::vector<Blocker>& blockers);

}  // namespace click_through
