// The one-second indicator step of the main loop: recording and streaming times on the home
// screen and the blinking of the REC and ON AIR indicators and their key LEDs.
#pragma once

// Called once per main-loop pass; does its work when 1000 ms have passed since its last run.
// Returns true when it ran.
bool indicator_blink_tick();
