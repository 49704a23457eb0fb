// The command thread: frame parser over the five channels, dispatcher, payload read and routing to
// the handlers, and the thread's loop with the engine's soft timers.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kPayloadBufferSize = 4096;
// About 2 seconds of 2 ms polls for a payload to arrive.
constexpr int kPayloadReadBudget = 1000;
// The time a payload may take after its frame; the command thread does not wait for it but
// serves the other channels and finishes the frame when the payload is in or the time is up.
constexpr uint32_t kPayloadTimeMs = 2 * (kPayloadReadBudget + 2);

// The thread's body: initAll, then command_loop_pass for ever.
void command_thread_run();
// Folders, channels, local pipes, the command module's settings records and the command port.
void initAll();
// One pass of the loop: the work, then a sleep until the next due work (command_loop_wait_ms) or
// a producer's wake (command_loop_wake), whichever comes first.
void command_loop_pass();
// The pass's work in its order: parse, soft timers, local pipes, then (unless the single-channel
// lock is held) the tick stamps and the status log step. False when the lock is held: the next
// pass starts at once.
bool command_loop_work();
// Milliseconds until the loop has work by the clock, at most `cap`: the first soft timer, a
// channel's payload time limit, the tick stamps, the status log step; 0 while the single-channel
// lock is held.
uint32_t command_loop_wait_ms(uint32_t cap);

// What the loop's passes and waits did (any thread).
struct CommandLoopStats {
    uint64_t passes = 0;
    uint64_t woken = 0;      // waits ended by a producer's wake
    uint64_t timed_out = 0;  // waits that ran to the next due work
    uint32_t last_wait_ms = 0;
};
CommandLoopStats command_loop_stats();
// Tick stamps, status log step and stats back to their start (tests).
void command_loop_reset();

// One pass of the frame parser over the five channels.
void cmd_frame_parse();
// Tests: the next broken frame of each channel is reported again at once.
void cmd_broken_frame_logs_reset();
// Tests: no sender's unfinished frame parked.
void cmd_parked_reset();
// Routes the frame in cmd_request() by its command byte.
void cmd_dispatch();
// Starts the payload of an E0, E1, F0 or F1 frame; the frame goes to its handler once the payload
// is complete or its time is up. A payload longer than the buffer is refused with the error
// answer and its bytes are dropped as they come (until the announced length has come, or the
// channel stayed silent for the payload's time), never parsed as frames.
void command_payload_begin();

// Local pipes: a ring into the command channel and one towards a peer; nothing feeds them.
void local_pipe_init();
void local_pipe_pump();
void local_pipe_write_in(uint64_t key, const uint8_t* data, size_t length);
void local_pipe_send(const uint8_t* data, size_t length);

void tick_stamp_1s();
void tick_count_1s();
