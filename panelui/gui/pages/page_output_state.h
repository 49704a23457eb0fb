// The output page's state and the small widget helpers its parts share. Main thread only.
#pragma once

#include <cstdint>

#include "lvgl.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/stream_session.h"
#include "panelui/gui/pages/widget_state.h"
#include "panelui/gui/screens/screen_set.h"

struct OutputPageState {
    lv_obj_t* current_item = nullptr;
    uint8_t in_subpage = 0;
    lv_obj_t* return_focus = nullptr;
    // The record session's passes, changes and phase this page has drawn.
    uint32_t ticks_seen = 0;
    uint32_t shows_seen = 0;
    RecordPhase phase_seen = RecordPhase::None;
    uint32_t label_ms = 0;
    uint32_t disk_info_ms = 0;
    // The stream session's changes this page has drawn.
    uint32_t switch_shows_seen = 0;
    uint32_t urls_shows_seen = 0;
    uint32_t row_paints_seen[kStreamUrlCount] = {};
};

OutputPageState& output_state();

namespace output_ui {

inline ScreenSet* ui() {
    return &g_screen_set;
}
// True when the OUTPUT screen is built and shown.
bool screen_active();
bool shown(lv_obj_t* obj);
using widget_state::checked;
using widget_state::disabled;
using widget_state::show;
using widget_state::text;
void image(lv_obj_t* img, const lv_img_dsc_t* src);
void radio(lv_obj_t* img, bool on);
// Background colour of a row button (0xAARRGGBB).
void row_colour(lv_obj_t* obj, uint32_t argb);
// Focus group of the default group: exactly these objects, first focused.
void group_set(lv_obj_t* const* objs, int count);
// Normal / selected look and cleared states (the pages' style presets).
void style_normal(lv_obj_t* obj);
void style_selected(lv_obj_t* obj);
void state_clear(lv_obj_t* obj);

}  // namespace output_ui
