// Toolkit-private state: per-object data and the globals of the GUI thread.
#pragma once

#include <memory>
#include <vector>

#include "lvgl.h"

struct StyleEntry {
    lv_style_t* style;
    lv_style_selector_t selector;
    bool is_local;
};

struct lv_obj_data {
    std::vector<lv_obj_t*> children;
    std::vector<StyleEntry> styles;  // highest precedence first
    std::vector<std::unique_ptr<lv_event_dsc_t>> events;
    lv_group_t* group = nullptr;
    lv_point_t scroll{0, 0};  // how far the content is scrolled (positive: moved up/left)
    lv_scrollbar_mode_t scrollbar_mode = LV_SCROLLBAR_MODE_AUTO;
    lv_dir_t scroll_dir = LV_DIR_ALL;
    lv_coord_t ext_click_pad = 0;
    lv_coord_t ext_draw_size = 0;
    bool layout_inv = true;  // screens: the tree needs a layout pass
    bool deleting = false;
    lv_disp_t* disp = nullptr;  // screens only
    lv_coord_t measured_w = 0;  // layout pass scratch
    lv_coord_t measured_h = 0;
};

namespace lvgl_core {

struct Globals {
    bool inited = false;
    std::vector<lv_disp_t*> displays;
    lv_disp_t* default_disp = nullptr;
    std::vector<lv_indev_t*> indevs;
    lv_indev_t* indev_act = nullptr;
    std::vector<lv_group_t*> groups;
    lv_group_t* default_group = nullptr;
    lv_event_t* event_head = nullptr;  // events being dispatched, innermost first
    std::vector<lv_timer_t*> timers;
    bool timer_list_changed = false;
    lv_timer_t* anim_timer = nullptr;
};

Globals& globals();

// Object helpers shared between the core files.
lv_obj_t* screen_of(const lv_obj_t* obj);
lv_disp_t* disp_of(const lv_obj_t* obj);
bool is_on_shown_screen(const lv_obj_t* obj);
void mark_layout_dirty(lv_obj_t* obj);
void layout_update_screen(lv_obj_t* scr);
void invalidate_subtree_area(lv_obj_t* obj);
// An object shown (its hidden flag cleared, or its screen loaded) opens at the top of its content:
// every scrollable object below it, itself included, goes back to no scroll, and then a focused
// object that shows there is scrolled into view (obj_scroll.cpp).
void open_at_top(lv_obj_t* obj);
lv_coord_t border_width(const lv_obj_t* obj);
lv_coord_t style_pad(const lv_obj_t* obj, lv_style_prop_t side);

// Deletion bookkeeping.
void event_mark_deleted(lv_obj_t* obj);
void indev_forget_obj(lv_obj_t* obj);
void group_forget_obj(lv_obj_t* obj);
void disp_forget_screen(lv_obj_t* scr);

// Styles.
void theme_apply(lv_obj_t* obj);
void styles_free(lv_obj_t* obj);
bool prop_is_inherited(lv_style_prop_t prop);
bool prop_affects_layout(lv_style_prop_t prop);
bool prop_affects_ext_draw(lv_style_prop_t prop);
// Whether the record holds a property that changes sizes or positions.
bool style_has_layout_prop(const lv_style_t* style);

// Drawing of the object tree into the current draw context.
void draw_obj_tree(lv_draw_ctx_t* ctx, lv_obj_t* obj);
void draw_scrollbars(lv_draw_ctx_t* ctx, lv_obj_t* obj);
void init_draw_rect_dsc(lv_obj_t* obj, lv_part_t part, lv_draw_rect_dsc_t* dsc);

// Timers and async calls.
void async_run_pending();
void async_reset();
void anim_reset();
void timers_reset();
void tick_reset();

}  // namespace lvgl_core
