// The mixer link's steps of the control program's start-up and main loop, one function each.
#pragma once

#include <cstdint>

// Start-up, after the logic windows: attach the link, then check the main board version. False
// (nothing checked) when a segment cannot be attached.
[[nodiscard]] bool mixer_startup_attach();

// How often a mixer that has not answered yet is asked again, without waiting for the answer.
constexpr uint32_t kMixerProbePeriodMs = 500;

// Late start-up, after the serial boards: starts the fetch of the mixer's state (the 16
// empty-view flags, the layer states of both views, the logo, background and chroma-key states;
// then the layer check armed for 200 ms), which the main loop runs one request per pass, so the
// loop and the remote port do not wait for it. When the mixer did not answer the board-version
// request, the fetch waits until it answers.
void mixer_startup_late_queries();
// True until the start-up state has been fetched (also while it waits for a silent mixer).
bool mixer_startup_state_pending();
// Main loop, before the remote commands: the status query when 3000 ms have passed; then one
// request of the fetch while it runs; while the mixer has not answered, a probe every
// kMixerProbePeriodMs and, once any frame came from it, the board version and the fetch. A
// request of the fetch that times out sends it back to waiting for the mixer.
void mixer_loop_status_step();
// Main loop, after the remote commands: parse what the peer sent.
void mixer_loop_poll_step();
