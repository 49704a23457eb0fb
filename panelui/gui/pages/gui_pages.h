// What the pages do once per main-loop pass and once at the late start-up step. Main thread.
#pragma once

// Before the toolkit's timer handler on every pass.
void gui_pages_step();
// 3000 ms after the GUI start: the home screen (the second, final instance) with its menu closed,
// and the interface language applied again.
void gui_pages_late_step();

// The home screen shown at once, its menu panels hidden.
void page_pvw_page_load();
