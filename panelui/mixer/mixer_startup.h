// The mixer link's steps of the control program's start-up and main loop, one function each.
#pragma once

// Start-up, after the logic windows: attach the link, then check the main board version. False
// (nothing checked) when a segment cannot be attached.
[[nodiscard]] bool mixer_startup_attach();
// Late start-up, after the serial boards: the 16 empty-view flags, the layer states of both
// views, the logo, background and chroma-key states; then the layer check armed for 200 ms.
void mixer_startup_late_queries();
// Main loop, before the remote commands: the status query when 3000 ms have passed.
void mixer_loop_status_step();
// Main loop, after the remote commands: parse what the peer sent.
void mixer_loop_poll_step();
