// Names and places of the ScreenSet fields, generated from the same field lists as the record, for
// tools and tests that reach widgets by name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "panelui/gui/screens/screen_set.h"

struct ScreenFieldInfo {
    const char* name;  // e.g. "output_rate_low_btn"
    size_t offset;     // of the lv_obj_t* in ScreenSet
};

struct ScreenInfo {
    const char* prefix;  // e.g. "output"
    size_t scr_offset;
    size_t del_offset;
    const ScreenFieldInfo* widgets;  // in record order
    size_t widget_count;
};

// The 23 screens in record order.
const std::vector<ScreenInfo>& screen_table();
// nullptr for an unknown prefix.
const ScreenInfo* screen_find(const std::string& prefix);
// nullptr for a name that is not a widget field of the screen.
const ScreenFieldInfo* screen_field_find(const ScreenInfo& screen, const std::string& name);

lv_obj_t*& screen_obj(ScreenSet* ui, const ScreenInfo& screen);
bool& screen_deleted_flag(ScreenSet* ui, const ScreenInfo& screen);
lv_obj_t*& screen_widget(ScreenSet* ui, const ScreenFieldInfo& field);

// The kind part of a field name: its last word that is not a number ("btn_label" gives "label",
// "frame_line_1" "line").
std::string screen_field_kind(const char* name);
