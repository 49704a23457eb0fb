// Start-up of the control program, in a fixed order (main, then startup_late_init).
#pragma once

// The first half of start-up, then startup_late_init.
void startup_run();

// The second half: serial boards, first mixer requests, timers, services; ends by raising the
// start-up-done flag.
void startup_late_init();
