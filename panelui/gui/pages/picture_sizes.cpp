/*
 * Remembers a width and height for each picture slot in three fixed tables held in memory. Storing
 * and reading share one index check, so an index of 12 is refused on store and reads as 0.
 */
#include "panelui/gui/pages/picture_sizes.h"

#include <cstdio>

namespace {

struct SizeTable {
    const char* width_line;  // the console lines of a store
    const char* height_line;
    int width[kPictureSizeSlots];
    int height[kPictureSizeSlots];
};

// The rows must stay in the order of PictureTable, because table_of uses the enum value as the
// index. Each format takes the slot first, then the size.
SizeTable g_tables[] = {
    {"g_page_logo_png_width[%d]=%d\n", "g_page_logo_png_height[%d]=%d\n", {}, {}},
    {"g_page_bg_png_width[%d]=%d\n", "g_page_bg_png_height[%d]=%d\n", {}, {}},
    {"g_page_still_png_width[%d]=%d\n", "g_page_still_png_height[%d]=%d\n", {}, {}},
};

SizeTable& table_of(PictureTable t) {
    return g_tables[static_cast<int>(t)];
}

bool in_range(int index) {
    return index >= 0 && index < kPictureSizeSlots;
}

}  // namespace

bool picture_size_store(PictureTable table, int index, int width, int height) {
    if (!in_range(index)) return false;
    SizeTable& t = table_of(table);
    t.width[index] = width;
    t.height[index] = height;
    std::printf(t.width_line, index, width);
    std::printf(t.height_line, index, height);
    return true;
}

int picture_size_width(PictureTable table, int index) {
    return in_range(index) ? table_of(table).width[index] : 0;
}

int picture_size_height(PictureTable table, int index) {
    return in_range(index) ? table_of(table).height[index] : 0;
}

void picture_sizes_reset() {
    // Only the sizes are cleared; the format strings must survive for later stores.
    for (SizeTable& t : g_tables)
        for (int i = 0; i < kPictureSizeSlots; ++i)
            t.width[i] = t.height[i] = 0;
}
