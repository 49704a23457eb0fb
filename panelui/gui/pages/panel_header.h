// A panel whose rows reach below it scrolls them under a header that stays: its back button and
// what stands on the back button's line (the title, the format list's gear) keep their place and
// lie on a band of the panel's own colour, across the panel down to its first row, so that no
// row scrolled up shows through between them or takes a tap meant for them. The toolkit then
// scrolls a focused row into view below the band. GUI thread only.
#pragma once

#include "panelui/gui/screens/screen_set.h"

// Gives every panel of the screen `scr` (just built) that has a back button and rows reaching
// below it its fixed header; a panel that has one already is left as it is.
void panel_headers_keep(ScreenSet* ui, lv_obj_t* scr);

// The band of a panel whose header stays (null for any other object).
lv_obj_t* panel_header_band(lv_obj_t* panel);
