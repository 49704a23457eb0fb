/*
 * Clears the clickable flag on a panel's direct image children; deeper descendants keep theirs.
 */
#include "panelui/gui/pages/picture_clicks.h"

void pictures_pass_clicks(lv_obj_t* panel) {
    if (!panel) return;
    const uint32_t count = lv_obj_get_child_cnt(panel);
    for (uint32_t i = 0; i < count; ++i) {
        lv_obj_t* child = lv_obj_get_child(panel, static_cast<int32_t>(i));
        // The type check matches the exact class, not classes derived from it.
        if (lv_obj_check_type(child, &lv_img_class) || lv_obj_check_type(child, &lv_imgbtn_class))
            lv_obj_clear_flag(child, LV_OBJ_FLAG_CLICKABLE);
    }
}
