/*
 * Finds pictures that get in the way of buttons, in two ways. pictures_over_buttons asks LVGL's
 * own hit test what a tap at the picture's centre reaches, with and without the picture. The
 * click_through functions compare rectangles instead and report each picture with a control it
 * overlaps. Both walk the tree from collect and skip whatever is hidden itself or through a
 * parent.
 */
#include "panelui/tests/support/click_through.h"

#include "panelui/gui/screens/screen_set.h"
#include "panelui/gui/screens/screen_table.h"

namespace {

// Lists the object itself, then each child's subtree in order. This is also LVGL's drawing order,
// which pictures_lying_on relies on.
void collect(lv_obj_t* obj, std::vector<lv_obj_t*>& out) {
    out.push_back(obj);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        collect(lv_obj_get_child(obj, static_cast<int32_t>(i)), out);
}

bool shown(const lv_obj_t* obj) {
    for (; obj; obj = lv_obj_get_parent(obj))
        if (lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN)) return false;
    return true;
}

bool is_picture(const lv_obj_t* obj) {
    return lv_obj_check_type(obj, &lv_img_class) || lv_obj_check_type(obj, &lv_imgbtn_class);
}

// Searches the widget tables of all screens for the field that holds this pointer.
std::string name_of(lv_obj_t* obj) {
    for (const ScreenInfo& s : screen_table())
        for (size_t i = 0; i < s.widget_count; ++i)
            if (screen_widget(&g_screen_set, s.widgets[i]) == obj) return s.widgets[i].name;
    return "?";
}

}  // namespace

std::vector<std::string> pictures_over_buttons(lv_obj_t* root) {
    std::vector<lv_obj_t*> all;
    collect(root, all);
    std::vector<std::string> found;
    for (lv_obj_t* pic : all) {
        if (!is_picture(pic) || !shown(pic)) continue;
        lv_obj_t* scr = lv_obj_get_screen(pic);
        // The hit test works on screen coordinates, so scrolling and layout must be done before
        // the area is read.
        lv_obj_scroll_to_view_recursive(pic, LV_ANIM_OFF);
        lv_obj_update_layout(scr);
        lv_area_t a;
        lv_obj_get_coords(pic, &a);
        lv_point_t centre{static_cast<lv_coord_t>((a.x1 + a.x2) / 2),
                          static_cast<lv_coord_t>((a.y1 + a.y2) / 2)};
        // The search finds only clickable objects, so a picture without the flag, or one covered
        // by something else, drops out here.
        if (lv_indev_search_obj(scr, &centre) != pic) continue;
        // The flag is removed only for the second search. Setting it again restores the old state,
        // since the first search could not have found the picture without it.
        lv_obj_clear_flag(pic, LV_OBJ_FLAG_CLICKABLE);
        lv_obj_t* under = lv_indev_search_obj(scr, &centre);
        lv_obj_add_flag(pic, LV_OBJ_FLAG_CLICKABLE);
        if (under && lv_obj_check_type(under, &lv_btn_class)) found.push_back(name_of(pic));
    }
    return found;
}

namespace click_through {

namespace {

bool is_control(const lv_obj_t* obj) {
    return (lv_obj_check_type(obj, &lv_btn_class) || lv_obj_check_type(obj, &lv_switch_class)) &&
           lv_obj_has_flag(obj, LV_OBJ_FLAG_CLICKABLE);
}

std::vector<Blocker> pictures_lying_on(lv_obj_t* root, bool clickable_only) {
    std::vector<Blocker> found;
    if (!root || !shown(root)) return found;
    lv_obj_update_layout(lv_obj_get_screen(root));
    // In drawing order: a parent before its children, earlier siblings before later ones.
    std::vector<lv_obj_t*> drawn;
    collect(root, drawn);
    for (size_t i = 0; i < drawn.size(); ++i) {
        lv_obj_t* pic = drawn[i];
        if (!is_picture(pic) || !shown(pic)) continue;
        if (clickable_only && !lv_obj_has_flag(pic, LV_OBJ_FLAG_CLICKABLE)) continue;
        lv_area_t a;
        lv_obj_get_coords(pic, &a);
        // Only objects drawn earlier can lie under the picture. Its ancestors are among them, so
        // an image inside a button counts as lying on that button. Any overlap is enough, and the
        // search stops at the first control, giving at most one entry per picture.
        for (size_t j = 0; j < i; ++j) {
            if (!is_control(drawn[j]) || !shown(drawn[j])) continue;
            lv_area_t b, common;
            lv_obj_get_coords(drawn[j], &b);
            if (!_lv_area_intersect(&common, &a, &b)) continue;
            found.push_back({pic, drawn[j]});
            break;
        }
    }
    return found;
}

}  // namespace

std::vector<Blocker> pictures_over_controls(lv_obj_t* root) {
    return pictures_lying_on(root, true);
}

std::vector<Blocker> pictures_on_controls(lv_obj_t* root) {
    return pictures_lying_on(root, false);
}

std::string name_of(lv_obj_t* obj) {
    // The leading :: selects the file's own helper; without it this function would call itself.
    return ::name_of(obj);
}

std::string describe(const std::vector<Blocker>& blockers) {
    std::string text;
    for (const Blocker& b : blockers)
        text += name_of(b.picture) + " over " + name_of(b.under) + "\n";
    return text;
}

}  // namespace click_through
