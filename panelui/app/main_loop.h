// The control program's main loop: one thread that owns the GUI, the links and the remote
// commands. Each pass polls every step once, then the loop sleeps until its next due work: 1 ms
// while input came lately, else until the next soft timer or toolkit timer, at most 10 ms. Input
// handed over by another thread ends the sleep at once.
#pragma once

#include <cstdint>

// Runs one pass (without its closing sleep). Returns the pass's length in ms.
uint32_t main_loop_pass();

// How long to sleep after a pass, given when input last came (ms stamps).
uint32_t main_loop_wait_ms(uint32_t last_input_ms);

// Passes for ever.
[[noreturn]] void main_loop_run();
