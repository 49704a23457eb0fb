#include "panelui/gui/pages/veil.h"

#include "panelui/gui/pages/widget_state.h"

void veil_show(lv_obj_t* veil, lv_obj_t* back, lv_obj_t* panel, bool on) {
    widget_state::show(veil, on);
    if (!veil || !back || !panel) return;
    lv_obj_t* const home = on ? veil : panel;
    if (lv_obj_get_parent(back) == home) return;
    // The veil and the panel lie at the same place: the button keeps its offset in its parent.
    lv_obj_set_parent(back, home);
    if (on) lv_obj_move_foreground(back);
}
