// The control program's main loop: one thread that owns the GUI, the links and the remote
// commands. Each pass polls every step once and sleeps 1 ms.
#pragma once

#include <cstdint>

// Runs one pass (without its closing 1 ms sleep). Returns the pass's length in ms.
uint32_t main_loop_pass();

// Passes for ever.
[[noreturn]] void main_loop_run();
