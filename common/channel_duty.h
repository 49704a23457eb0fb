// What a command channel owes its source, and the wait of a new source for a channel.
//
// A channel changes hands to a new source only when that costs its old source nothing it asked
// for: bytes stored for a source leave its channel owed until the consumer has read them all and
// answered every frame among them. Two exceptions keep a few sources from holding every channel:
// a source that floods (bytes of it were dropped because its ring was full) loses its channel at
// once, and a frame or payload whose rest does not come holds it only for a while (a frame that
// waited for its payload is then refused with the error answer). Both programs' tables keep one
// duty per channel under their own lock.
#pragma once

#include <chrono>
#include <cstdint>

#include "common/arrival_counter.h"
#include "common/channel_pick.h"

// A frame or payload whose rest has not come keeps its channel this long (the rest of a frame
// split over datagrams comes within milliseconds). A payload's frame that loses its channel is
// answered with the error answer.
constexpr uint32_t kChannelWaitingHoldMs = 500;
// How long a receive thread keeps a new source's datagram while every channel owes its source.
constexpr uint32_t kChannelVacancyWaitMs = 5000;

struct ChannelDuty {
    enum class State : uint8_t {
        Rest,     // everything stored has been read and answered
        Owed,     // bytes stored that the consumer has not finished with
        Waiting,  // all read, but a frame or payload of it is still incomplete (since `since`)
    };
    State state = State::Rest;
    bool flooding = false;  // bytes were dropped since the ring was last drained
    uint32_t since = 0;
};

// Producer: the channel goes to a new source, whose bytes are about to be stored.
inline void channel_duty_taken(ChannelDuty& duty) {
    duty = ChannelDuty{};
    duty.state = ChannelDuty::State::Owed;
}

// Producer: bytes were stored for the channel's source; `dropped` when some did not fit.
inline void channel_duty_stored(ChannelDuty& duty, bool dropped) {
    duty.state = ChannelDuty::State::Owed;
    if (dropped) duty.flooding = true;
}

// Consumer, after reading the channel: `ring_empty` as seen under the table's lock, `unfinished`
// when its parser is inside a frame or a payload is still due. True when the channel has just come
// to rest (a producer waiting for a channel may take it now).
inline bool channel_duty_settle(ChannelDuty& duty, bool ring_empty, bool unfinished, uint32_t now) {
    if (!ring_empty) return false;
    duty.flooding = false;
    if (unfinished) {
        if (duty.state != ChannelDuty::State::Waiting) {
            duty.state = ChannelDuty::State::Waiting;
            duty.since = now;
        }
        return false;
    }
    const bool came_to_rest = duty.state != ChannelDuty::State::Rest;
    duty.state = ChannelDuty::State::Rest;
    return came_to_rest;
}

// Whether the channel may go to a new source at `now`.
inline bool channel_duty_may_change_hands(const ChannelDuty& duty, uint32_t now) {
    switch (duty.state) {
        case ChannelDuty::State::Rest:
            return true;
        case ChannelDuty::State::Owed:
            return duty.flooding;
        case ChannelDuty::State::Waiting:
            return stamp_age(now, duty.since) >= kChannelWaitingHoldMs;
    }
    return false;
}

// What a producer's attempt to store a datagram came to.
enum class ChannelStore {
    Stored,     // in the source's channel (what did not fit was dropped and reported)
    NoChannel,  // a new source, and every channel owes its source: nothing stored
    Refused,    // not taken at all (a flooding source pausing, or no table yet)
};

// A receive thread's store: `try_store()` (ChannelStore) again each time a channel comes to rest
// (`vacancies` counts those) until it is no longer NoChannel or `wait_ms` of real time passed;
// rechecked every 100 ms as well, for channels whose hold runs out. The last result.
template <typename TryStore>
ChannelStore channel_store_waiting(ArrivalCounter& vacancies, uint32_t wait_ms,
                                   TryStore try_store) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        const uint64_t seen = vacancies.count();
        const ChannelStore result = try_store();
        if (result != ChannelStore::NoChannel) return result;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return result;
        vacancies.wait(seen, static_cast<uint32_t>(left < 100 ? left : 100));
    }
}
