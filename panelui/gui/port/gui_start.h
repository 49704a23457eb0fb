// The start of the touch interface and its once-per-pass step.
//
// ui_start (main thread, once, after the logic windows are mapped and the mixer link attached):
// toolkit, display into the overlay, touch and encoder devices, the home screen and every other
// screen, the 3000 ms late step, the tick thread (the toolkit's tick follows the monotonic clock:
// the thread adds the time passed every 10 ms, gui_step before each toolkit pass), the USB disk
// scan, the three picture queries to the mixer and the time-sync thread. A draw buffer that cannot
// be had leaves the program running without GUI: gui_step then skips the toolkit.
//
// gui_step runs once per main-loop pass on the main thread; every toolkit call belongs there.
#pragma once

#include <cstdint>

constexpr uint32_t kGuiLateStepDelayMs = 3000;

void ui_start();
int gui_step();
// Milliseconds until the toolkit's next timer is due, as the last gui_step saw it (the display's
// refresh period is 10 ms); kGuiIdleNextMs without a display.
constexpr uint32_t kGuiIdleNextMs = 1000;
uint32_t gui_next_due_ms();
// True once ui_start has built the screens.
bool gui_running();
// The late step (3000 ms after ui_start): USB cameras restored, home screen shown with its menu
// closed, the interface language applied again.
void gui_late_step();
// A late step that only asks the mixer again for the selected logo, background and still
// pictures (the start asks once).
void gui_picture_queries_send();
// The step's page work without the toolkit's timer handler (no drawing, no toolkit timers).
int gui_step_pages_only();
// Tests and tools: stops the tick thread and the toolkit, so ui_start may run again.
void ui_stop();
