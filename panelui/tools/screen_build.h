// Every touch screen built headless as the GUI start builds them, with the pages' callbacks taken
// off, so that tools can look at a screen as its builder made it without acting on anything.
#pragma once

// Builds the screens into g_screen_set, the home screen loaded. The toolkit must run (a
// lvgl_testkit::Harness of 1920 x 1080).
void screens_build_detached();
