// Connects rooms that reach each other through installed callbacks, so that each room depends on
// the rooms below it only and can be tested alone.
#pragma once

// The hook tables through which the lower rooms call the rooms above them (devices, mixer,
// remote, auto-save) filled with the operations of the front panel, cloud, network and pages.
void room_hooks_install();

// room_hooks_install, and the board takes and the engine replies handed on by the mixer.
void module_hooks_install();

// The front panel's record of the screens, filled from the GUI's screens once they are built
// (after ui_start; the panel decides by the active screen what a key does).
void panel_screens_link();
