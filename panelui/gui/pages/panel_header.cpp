/*
 * Pins the top line of a scrolling panel by laying an opaque band over its rows and floating the
 * header widgets above it. panel_headers_keep finds the panels through the screen table's back
 * buttons and passes each to header_keep, which measures, builds the band and restacks. The tag's
 * address in a band's user data is what panel_header_band looks for, so a repeated pass changes
 * nothing.
 */
#include "panelui/gui/pages/panel_header.h"

#include <cstring>
#include <vector>

#include "panelui/gui/screens/screen_table.h"

namespace {

// Marks the band, so that a second pass over a screen finds it.
char g_band_tag;

bool ends_with(const char* s, const char* tail) {
    // The length test comes first, so s + n - m never points before the start of s.
    const size_t n = strlen(s), m = strlen(tail);
    return n >= m && strcmp(s + n - m, tail) == 0;
}

void header_keep(lv_obj_t* panel, lv_obj_t* back) {
    if (panel_header_band(panel)) return;
    // The scroll range and the coordinates below are only current once the pending layout is done.
    lv_obj_update_layout(panel);
    // Rows that reach below the panel make it scroll; a panel whose content fits needs nothing.
    if (!lv_obj_has_flag(panel, LV_OBJ_FLAG_SCROLLABLE) || lv_obj_get_scroll_y(panel) != 0 ||
        lv_obj_get_scroll_bottom(panel) <= 0)
        return;
    lv_area_t content;
    lv_obj_get_content_coords(panel, &content);
    std::vector<lv_obj_t*> header;
    // Stays at LV_COORD_MAX when no child lies below the back button; there is then no row to
    // cover and no band is made.
    lv_coord_t first_row = LV_COORD_MAX;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(panel); ++i) {
        lv_obj_t* c = lv_obj_get_child(panel, static_cast<int32_t>(i));
        // A child belongs to the header when its top is above the back button's bottom edge: with
        // that edge at 49, a child starting at 48 is kept and one starting at 49 counts as a row.
        if (c == back || c->coords.y1 < back->coords.y2)
            header.push_back(c);
        else
            first_row = LV_MIN(first_row, c->coords.y1 - content.y1);
    }
    if (first_row == LV_COORD_MAX || first_row <= 0) return;
    // Created after the children were sorted, so the band is not taken for a row itself.
    lv_obj_t* band = lv_obj_create(panel);
    lv_obj_set_user_data(band, &g_band_tag);
    lv_obj_remove_style_all(band);
    lv_obj_set_style_bg_color(band, lv_obj_get_style_bg_color(panel, LV_PART_MAIN), LV_PART_MAIN);
    lv_obj_set_style_bg_opa(band, LV_OPA_COVER, LV_PART_MAIN);
    lv_obj_clear_flag(band, LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_CLICK_FOCUSABLE);
    // It takes the taps that land between the header's widgets: none reaches a row under it.
    lv_obj_add_flag(band, LV_OBJ_FLAG_FLOATING | LV_OBJ_FLAG_CLICKABLE);
    // Over the panel's padding and border too, whose top and sides it draws again: rows scrolled
    // up would show through them.
    const lv_coord_t bw = lv_obj_get_style_border_width(panel, LV_PART_MAIN);
    const lv_coord_t left =
        static_cast<lv_coord_t>(lv_obj_get_style_pad_left(panel, LV_PART_MAIN) + bw);
    const lv_coord_t right =
        static_cast<lv_coord_t>(lv_obj_get_style_pad_right(panel, LV_PART_MAIN) + bw);
    const lv_coord_t top =
        static_cast<lv_coord_t>(lv_obj_get_style_pad_top(panel, LV_PART_MAIN) + bw);
    lv_obj_set_style_border_width(band, bw, LV_PART_MAIN);
    lv_obj_set_style_border_color(band, lv_obj_get_style_border_color(panel, LV_PART_MAIN),
                                  LV_PART_MAIN);
    lv_obj_set_style_border_opa(band, lv_obj_get_style_border_opa(panel, LV_PART_MAIN),
                                LV_PART_MAIN);
    lv_style_value_t sides;
    sides.num = LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_LEFT | LV_BORDER_SIDE_RIGHT;
    lv_obj_set_local_style_prop(band, LV_STYLE_BORDER_SIDE, sides, LV_PART_MAIN);
    // Positions count from the content area, hence the negative offsets. With padding 10, border 2
    // and the first row at 60, the band starts at -12 and is 72 high, ending where that row
    // begins.
    lv_obj_set_pos(band, static_cast<lv_coord_t>(-left), static_cast<lv_coord_t>(-top));
    lv_obj_set_size(band, static_cast<lv_coord_t>(lv_area_get_width(&content) + left + right),
                    static_cast<lv_coord_t>(first_row + top));
    for (lv_obj_t* w : header) {
        // Floating widgets ignore the panel's scrolling; moving them to the foreground puts them
        // above the band, which would otherwise cover them.
        lv_obj_add_flag(w, LV_OBJ_FLAG_FLOATING);
        lv_obj_move_foreground(w);
    }
}

}  // namespace

lv_obj_t* panel_header_band(lv_obj_t* panel) {
    if (!panel) return nullptr;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(panel); ++i) {
        lv_obj_t* c = lv_obj_get_child(panel, static_cast<int32_t>(i));
        if (lv_obj_get_user_data(c) == &g_band_tag) return c;
    }
    return nullptr;
}

void panel_headers_keep(ScreenSet* ui, lv_obj_t* scr) {
    if (!scr) return;
    for (const ScreenInfo& screen : screen_table()) {
        if (screen_obj(ui, screen) != scr) continue;
        for (size_t i = 0; i < screen.widget_count; ++i) {
            const ScreenFieldInfo& f = screen.widgets[i];
            if (!ends_with(f.name, "_back_btn")) continue;
            lv_obj_t* back = screen_widget(ui, f);
            lv_obj_t* panel = back ? lv_obj_get_parent(back) : nullptr;
            // The back button's parent must itself have a parent, so a button placed directly on
            // the screen gets no band.
            if (panel && lv_obj_get_parent(panel)) header_keep(panel, back);
        }
    }
}
