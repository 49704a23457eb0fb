// The mixer link's steps of the control program's start-up and main loop, one function each.
#pragma once

#include <cstdint>

// Start-up, after the logic windows: attach the link, then check the main board version. False
// (nothing checked) when a segment cannot be attached.
[[nodiscard]] bool mixer_startup_attach();

// How often a mixer that has not answered yet is asked again, without waiting for the answer.
constexpr uint32_t kMixerProbePeriodMs = 500;

// Late start-up, after the serial boards: the 16 empty-view flags, the layer states of both
// views, the logo, background and chroma-key states; then the layer check armed for 200 ms.
// When the mixer did not answer the board-version request, none of this waits: the main loop
// fetches it once the mixer answers.
void mixer_startup_late_queries();
// True while the start-up state waits for a mixer that has not answered yet.
bool mixer_startup_state_pending();
// Main loop, before the remote commands: the status query when 3000 ms have passed; while the
// start-up state is pending, a probe every kMixerProbePeriodMs and, once any frame came from the
// mixer, the board version and the start-up state.
void mixer_loop_status_step();
// Main loop, after the remote commands: parse what the peer sent.
void mixer_loop_poll_step();
