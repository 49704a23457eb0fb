// What a command channel owes its source.
//
// A channel changes hands to a new source only when that costs its old source nothing it asked
// for: bytes stored for a source leave its channel owed until the consumer has read them all. A
// frame or payload whose rest has not come does not hold the channel: the consumer moves the
// source's half-parsed frame with the source (channel_handover.h) and takes it up again when the
// rest comes, so a source's unfinished frame costs only that source. A source that sends faster
// than its channel is read keeps it until it is read out: what its ring cannot hold waits in the
// backlog (source_backlog.h), never dropped unread, and there it queues behind the sources that
// waited longer. A new source that finds every channel owed waits in the backlog too, never on a
// receive thread. Both programs' tables keep one duty per channel under their own lock.
#pragma once

#include <cstdint>

struct ChannelDuty {
    enum class State : uint8_t {
        Rest,     // everything stored has been read and answered
        Owed,     // bytes stored that the consumer has not finished with
        Waiting,  // all read, but a frame or payload of it is still incomplete
    };
    State state = State::Rest;
};

// Producer: the channel goes to a new source, whose bytes are about to be stored.
inline void channel_duty_taken(ChannelDuty& duty) {
    duty = ChannelDuty{};
    duty.state = ChannelDuty::State::Owed;
}

// Producer: bytes were stored for the channel's source.
inline void channel_duty_stored(ChannelDuty& duty) {
    duty.state = ChannelDuty::State::Owed;
}

// Consumer, after reading the channel: `ring_empty` as seen under the table's lock, `unfinished`
// when its parser is inside a frame or a payload is still due. True when the channel has just been
// read out (a source in the backlog may take it now).
inline bool channel_duty_settle(ChannelDuty& duty, bool ring_empty, bool unfinished) {
    if (!ring_empty) return false;
    const bool was_owed = duty.state == ChannelDuty::State::Owed;
    duty.state = unfinished ? ChannelDuty::State::Waiting : ChannelDuty::State::Rest;
    return was_owed;
}

// Whether the channel may go to a new source: everything stored has been read (a frame of it may
// be unfinished: the consumer parks it).
inline bool channel_duty_may_change_hands(const ChannelDuty& duty) {
    return duty.state != ChannelDuty::State::Owed;
}
