#include "panelui/engine/engine_watch.h"

#include <cstdio>

#include "common/time_util.h"

namespace {

struct Watch {
    bool awaiting = false;  // a poll went out and nothing was heard since
    uint32_t awaiting_since = 0;
    bool quiet = false;
    bool silent = false;
    bool back = false;      // heard after a quiet time; told at the next poll
    bool refused = false;   // the engine's port was found closed since it was last heard
    bool ended = false;     // the engine's port was found closed (it ended) ...
    uint32_t ended_at = 0;  // ... at this time, the latest
};

Watch g;

void ended_now(uint32_t now) {
    g.ended = true;
    g.ended_at = now;
}

bool waited_at(uint32_t now, uint32_t limit_ms) {
    return g.awaiting && elapsed_ms_at(now, g.awaiting_since, limit_ms, ClockSetBack::NotElapsed);
}

}  // namespace

void engine_watch_heard() {
    g.awaiting = false;
    g.refused = false;
    if (!g.quiet) return;
    g.quiet = false;
    g.silent = false;
    g.back = true;
}

EngineWatchEvent engine_watch_polled(uint32_t now) {
    if (g.back) {
        g.back = false;
        // This poll starts a new wait.
        g.awaiting = true;
        g.awaiting_since = now;
        std::printf("media engine answers again\n");
        return EngineWatchEvent::Back;
    }
    if (!g.quiet && g.refused) {
        g.quiet = true;
        if (!g.awaiting) {
            g.awaiting = true;
            g.awaiting_since = now;
        }
        std::printf("media engine quiet: its port is closed\n");
        return EngineWatchEvent::Quiet;
    }
    if (!g.awaiting) {
        // Counted from the first poll left unanswered: a main loop that stalled sends no poll
        // and so never takes a quiet engine as gone.
        g.awaiting = true;
        g.awaiting_since = now;
        return EngineWatchEvent::None;
    }
    if (!g.quiet && waited_at(now, kEngineQuietMs)) {
        g.quiet = true;
        std::printf("media engine quiet for %u ms\n",
                    static_cast<unsigned>(now - g.awaiting_since));
        return EngineWatchEvent::Quiet;
    }
    if (g.silent || !waited_at(now, kEngineSilentMs)) return EngineWatchEvent::None;
    g.silent = true;
    std::printf("media engine silent for %u ms\n", static_cast<unsigned>(kEngineSilentMs));
    return EngineWatchEvent::Silent;
}

void engine_watch_refused() {
    g.refused = true;
    ended_now(static_cast<uint32_t>(now_ms()));
}

std::string engine_unanswered_reason(uint32_t since_ms) {
    // Wrap-safe: the end counts when it is no later than now and no earlier than the request.
    const uint32_t now = static_cast<uint32_t>(now_ms());
    if (g.ended && g.ended_at - since_ms <= now - since_ms)
        return "the media engine stopped before it answered";
    return "the media engine did not answer";
}

bool engine_watch_quiet() {
    return g.quiet || g.refused || waited_at(static_cast<uint32_t>(now_ms()), kEngineQuietMs);
}

bool engine_watch_silent() {
    return g.silent;
}

void engine_watch_reset() {
    g = Watch{};
}
