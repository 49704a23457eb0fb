/*
 * Holds the toolkit's shared state in one function-local static, built on the first call to
 * globals(). Start-up sets only a flag; shutdown empties the lists, then resets the subsystems.
 */
#include "core/internal.h"
#include "draw/img_decoder.h"

namespace lvgl_core {

Globals& globals() {
    static Globals g;
    return g;
}

}  // namespace lvgl_core

using lvgl_core::globals;

void lv_init(void) {
    if (globals().inited) return;
    globals().inited = true;
}

bool lv_is_initialized(void) {
    return globals().inited;
}

void lv_deinit(void) {
    auto& g = globals();
    // Ends only because each delete call takes its entry out of the list.
    while (!g.indevs.empty())
        lv_indev_delete(g.indevs.back());
    while (!g.displays.empty())
        lv_disp_remove(g.displays.back());
    while (!g.groups.empty())
        lv_group_del(g.groups.back());
    g.default_group = nullptr;
    lvgl_core::anim_reset();
    lvgl_core::timers_reset();
    lvgl_core::async_reset();
    lvgl_core::tick_reset();
    lvgl_draw::img_cache_reset();
    g.event_head = nullptr;
    g.indev_act = nullptr;
    g.inited = false;
}
