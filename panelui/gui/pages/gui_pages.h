// What the pages do once per main-loop pass and once at the late start-up step. Main thread.
#pragma once

// Before the toolkit's timer handler on every pass.
void gui_pages_step();
// 3000 ms after the GUI start: the home screen (the second, final instance) with its menu closed,
// and the interface language applied again.
void gui_pages_late_step();

// The toolkit is going away with every widget: the pages forget the widgets they remembered, so
// that a toolkit started again never meets one of the old ones.
void gui_pages_forget_widgets();

// The home screen shown at once, its menu panels hidden.
void page_pvw_page_load();
