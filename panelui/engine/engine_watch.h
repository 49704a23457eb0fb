// Whether the media engine is still answering the control program, seen from the once-a-second
// polls: an engine that answers none of them for kEngineSilentMs is taken as gone (killed, or
// being started again by the supervisor), and its first answer after that as its return. A
// restarted engine starts with its outputs off, so the record session then compares what the
// engine reports with what was set and sends the settings again where they differ.
//
// Main thread only: the polls and the answers both run in the main loop.
#pragma once

#include <cstdint>

// Longer than any request keeps the engine's command thread (a start waits up to 5 s for its
// encode channel), shorter than the supervisor takes to start a killed engine again (10 s of
// silence).
constexpr uint32_t kEngineSilentMs = 6500;

enum class EngineWatchEvent {
    None,
    Silent,  // the engine stopped answering: what it last reported no longer holds
    Back,    // the first answer after a silence
};

// A whole answer of the engine arrived (any set or query).
void engine_watch_heard();
// The once-a-second poll goes out at `now` (ms); answers what changed since the last poll.
EngineWatchEvent engine_watch_polled(uint32_t now);
bool engine_watch_silent();
void engine_watch_reset();
