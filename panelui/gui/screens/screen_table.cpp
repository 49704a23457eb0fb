/*
 * Expands one field list, screens.inc, twice: first into an array of widget names and offsets for
 * each screen, then into a table of screens that points at those arrays. Lookups walk the table
 * and a screen's array from the start, comparing names. The accessors add a stored offset to a
 * ScreenSet pointer and so reach the member itself.
 */
#include "panelui/gui/screens/screen_table.h"

namespace {

// One array per screen, each closed by an empty entry so that screens without widgets have one.
#define SCREEN_BEGIN(prefix) const ScreenFieldInfo k_##prefix##_widgets[] = {
#define SCREEN_WIDGET(field) {#field, offsetof(ScreenSet, field)},
#define SCREEN_END(prefix) \
    { nullptr, 0 }         \
    }                      \
    ;
#include "panelui/gui/screens/fields/screens.inc"
#undef SCREEN_BEGIN
#undef SCREEN_WIDGET
#undef SCREEN_END

template <size_t N>
constexpr size_t widgets_in(const ScreenFieldInfo (&)[N]) {
    // The closing empty entry is left out: a screen without widgets has an array of 1 and a count
    // of 0.
    return N - 1;
}

}  // namespace

// Built on the first call and kept for the whole run, so the pointers screen_find returns stay
// valid.
const std::vector<ScreenInfo>& screen_table() {
    static const std::vector<ScreenInfo> table = {
#define SCREEN_BEGIN(prefix)                                                            \
    {#prefix, offsetof(ScreenSet, prefix##_scr), offsetof(ScreenSet, prefix##_scr_del), \
     k_##prefix##_widgets, widgets_in(k_##prefix##_widgets)},
#define SCREEN_WIDGET(field)
#define SCREEN_END(prefix)
#include "panelui/gui/screens/fields/screens.inc"
#undef SCREEN_BEGIN
#undef SCREEN_WIDGET
#undef SCREEN_END
    };
    return table;
}

const ScreenInfo* screen_find(const std::string& prefix) {
    for (const ScreenInfo& s : screen_table())
        if (prefix == s.prefix) return &s;
    return nullptr;
}

const ScreenFieldInfo* screen_field_find(const ScreenInfo& screen, const std::string& name) {
    for (size_t i = 0; i < screen.widget_count; ++i)
        if (name == screen.widgets[i].name) return &screen.widgets[i];
    return nullptr;
}

lv_obj_t*& screen_obj(ScreenSet* ui, const ScreenInfo& screen) {
    return *reinterpret_cast<lv_obj_t**>(reinterpret_cast<char*>(ui) + screen.scr_offset);
}

bool& screen_deleted_flag(ScreenSet* ui, const ScreenInfo& screen) {
    return *reinterpret_cast<bool*>(reinterpret_cast<char*>(ui) + screen.del_offset);
}

// Gives a reference into the record, so assigning to it changes the ScreenSet field. The offset is
// not checked.
lv_obj_t*& screen_widget(ScreenSet* ui, const ScreenFieldInfo& field) {
    return *reinterpret_cast<lv_obj_t**>(reinterpret_cast<char*>(ui) + field.offset);
}

// "frame_line_1" gives "1", is cut to "frame_line", then gives "line". A name of digits alone is
// returned as it is.
std::string screen_field_kind(const char* name) {
    // The last word that is not a number: "frame_line_1" is a line.
    std::string n = name;
    for (;;) {
        size_t last = n.rfind('_');
        std::string word = last == std::string::npos ? n : n.substr(last + 1);
        bool number = !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
        if (!number || last == std::string::npos) return word;
        n.resize(last);
    }
}
