// Whether a touch on a picture reaches the row or button under it. Pictures laid on rows and
// buttons (radio marks, icons, chevrons) are built clickable; a page takes their click flag off
// when it shows their panel, or the picture swallows the row's touch. Any screen's tests can run
// this after each panel is shown.
#pragma once

#include <string>
#include <vector>

#include "lvgl.h"

namespace click_through {

struct Blocker {
    lv_obj_t* picture;  // an image or image button that keeps its click flag
    lv_obj_t* under;    // the button or switch drawn below it where they overlap
};

// Every shown image or image button below `root` (itself included) that takes touches and lies
// over a shown, clickable button or switch drawn before it. Shown: neither it nor a parent
// hidden. The layout is brought up to date first.
std::vector<Blocker> pictures_over_controls(lv_obj_t* root);

// The shown images and image buttons below `root` that lie over a shown button or switch drawn
// before them, whatever their click flag.
std::vector<Blocker> pictures_on_controls(lv_obj_t* root);

// A widget's ScreenSet field name ("output_disk_img"), or its address when no field holds it.
std::string name_of(const lv_obj_t* obj);
// One "picture over control" line per blocker, for a test's message.
std::string describe(const std::vector<Blocker>& blockers);

}  // namespace click_through
