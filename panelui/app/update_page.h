// The firmware update as the screens show it: the SETTINGS update panel follows the online
// check's status once a second while it is open, its download button starts the download on the
// download screen, and the USB road runs from the settings' long press and the tip's button.
// Installed by room_hooks_install. Main thread.
#pragma once

void update_page_hooks_install();

// The status timer's pass (also run at once when the panel opens).
void update_status_timer_cb();
// Pauses the status timer when it exists (the panel's close does this and more).
void update_status_timer_pause();
// Tests: the timer gone and the last shown status forgotten.
void update_page_state_reset();
