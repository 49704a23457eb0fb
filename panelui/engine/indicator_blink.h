// The one-second indicator step of the main loop: recording and streaming times on the home
// screen and the blinking of the REC and ON AIR indicators and their key LEDs.
#pragma once

// Called once per main-loop pass: the running times follow the engine's at every pass; the blink
// runs when 1000 ms have passed since its last run. Returns true when the blink ran.
bool indicator_blink_tick();
