// Whether the media engine is still answering the control program, seen from the once-a-second
// polls. An engine whose port is closed (a request to it came back refused: it was killed or
// ended) is quiet at once; one that leaves a poll unanswered for kEngineQuietMs is quiet too: what
// it last reported may no longer hold, so nothing is reported as running until it answers again.
// One that answers none for kEngineSilentMs is taken as gone (killed, or being started again by the
// supervisor): a restarted engine starts with its outputs off, so after its return the record
// session compares what it reports with what was set and sends again what it lost. The first
// answer after either is its return.
//
// Main thread only: the polls and the answers both run in the main loop.
#pragma once

#include <cstdint>
#include <string>

// An engine answers a poll within milliseconds; a busy one (a start waits for its encode
// channel) may take seconds, and is reported pending meanwhile.
constexpr uint32_t kEngineQuietMs = 1500;
// Longer than any request keeps the engine's command thread (a start waits up to 5 s for its
// encode channel), shorter than the supervisor takes to start a killed engine again (10 s of
// silence).
constexpr uint32_t kEngineSilentMs = 6500;

enum class EngineWatchEvent {
    None,
    Quiet,   // a poll went unanswered for kEngineQuietMs: the engine's state is not known
    Silent,  // the engine stopped answering: it is taken as gone, and what it was told as lost
    Back,    // the first answer after a quiet or silent time
};

// A whole answer of the engine arrived (any set or query).
void engine_watch_heard();
// A request to the engine came back refused: no program listens on its port.
void engine_watch_refused();
// The once-a-second poll goes out at `now` (ms); answers what changed since the last poll.
EngineWatchEvent engine_watch_polled(uint32_t now);
// Quiet or silent now: a poll has waited kEngineQuietMs for its answer (read at any time, so a
// remote answer never reports what a quiet engine said last).
bool engine_watch_quiet();
bool engine_watch_silent();
void engine_watch_reset();
// Why a request sent to the engine at `since_ms` (now_ms, as 32 bits) got no answer: "the media
// engine stopped before it answered" when its port was found closed since (it stopped, was killed
// or is being started again), else "the media engine did not answer" (one only held up, say).
std::string engine_unanswered_reason(uint32_t since_ms);
