// Start-up of the control program, in a fixed order (main, then startup_late_init).
#pragma once

// Why start-up stopped. The value is the program's exit status, which the supervisor sees.
enum class StartupStop : int {
    None = 0,             // started: the main loop runs next
    NoSocket = 1,         // port 1000's or the engine link's socket cannot be created
    RemotePortTaken = 2,  // port 1000 is taken: another instance runs
    AlreadyRunning = 2,   // another instance holds this device root's lock
    NoMixerSegment = 1,   // a mixer link segment cannot be attached
};

// The first half of start-up, then startup_late_init. Stops at the first step that fails.
[[nodiscard]] StartupStop startup_run();

// The second half: serial boards, first mixer requests, timers, services; ends by raising the
// start-up-done flag.
void startup_late_init();
