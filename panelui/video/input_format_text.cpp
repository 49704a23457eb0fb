/*
 * Picks an input's format text by testing the input's range before the id, so input 6 reads "N/A"
 * even with id 127; a null table name gives an empty text.
 */
#include "panelui/video/input_format_text.h"

#include <cstdio>

const char* input_format_text_of(int input, int id, int width, int height, int rate,
                                 const char* table_name) {
    static char text[64];
    if (input < 0 || input > 5) {
        std::snprintf(text, sizeof text, "N/A");
    } else if (id == kFormatIdNoInput) {
        std::snprintf(text, sizeof text, "NO INPUT");
    } else if (id >= 0 && id < kFormatTableRows) {
        std::snprintf(text, sizeof text, "%s", table_name ? table_name : "");
    } else {
        std::snprintf(text, sizeof text, "%dx%dx%d", width, height, rate);
    }
    return text;
}
