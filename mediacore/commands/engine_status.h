// The engine's status as an operator reads it: the format actually encoding, what encode channel
// 0 did with the logic's pictures, each RTMP destination told apart (host, application, the key's
// last four characters) with its state and rate, the recording's file and running time, NDI|HX
// on or off, and what each NDI input receives (a source lost, and why). `mediacore_cmd status`
// asks for it (E1 7F 00, answered with the JSON below and its lines in "text"); the command
// thread writes the same lines to the log once a minute while an output runs.
#pragma once

#include <cstdint>
#include <string>

// The status lines, one per line ending in '\n'.
std::string engine_status_text();

// The E1 7F 00 answer: {"text": the lines, then each value on its own}.
std::string engine_status_json();

// Called on every pass of the command thread: once a minute, logs the status lines when an output
// runs. `now_ms` is the thread's clock.
void engine_status_log_step(uint64_t now_ms);
// Milliseconds from `now_ms` until the log step looks again, at most `cap`.
uint32_t engine_status_log_wait_ms(uint64_t now_ms, uint32_t cap);
// The log step looks at its next call (tests).
void engine_status_log_reset();

// Once a second: the outputs' changes (the programme's format, push on and off, each destination
// connected, lost, failing with its reason or removed from the list, recording to a file and its
// end, NDI on and off) as lines of the appliance's story. The wait until the next look, at most
// `cap`; reset for tests.
void engine_story_step(uint64_t now_ms);
uint32_t engine_story_wait_ms(uint64_t now_ms, uint32_t cap);
// A record stop was handled: its end is told now, also for a recording the story never saw.
void engine_story_record_stopped();
void engine_story_reset();
// The engine stops (SIGTERM): its stop tells how each output closed, so the story's look says no
// more of them (the recording it closes would be told a second time as ended). Any thread.
void engine_story_stopping();
// A recording closed as the engine stops: how long its file plays and the file, or why it kept
// none ("recording closed after 0.0 s: nothing recorded: stopped before the first key picture"),
// the words a stop request's answer gives. `reason`: the recorder's end reason.
void engine_story_record_closed(int64_t file_ms, const std::string& file,
                                const std::string& reason);
