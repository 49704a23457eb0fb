// The parse of a command channel follows its source when the channel changes hands.
//
// A channel goes to a new source as soon as its bytes are read, even while its source is inside a
// frame or waits for a payload (channel_duty.h). The consumer then moves the parse with the
// sources: the old source's unfinished parse is parked (source_parking.h), and the new source's own
// parse is taken up, from the parking or from the channel it sat in before (whose hand-over the
// consumer may not have seen yet, when the channels changed hands in another order than the
// consumer visits them). A source's parse is thus in one place only, and the rest of its frame
// goes on where the frame began, whichever channel it comes in.
//
// Bounds: Channels + kParkedSources sources may be inside a frame at once, in the channels or
// parked. A hand-over only moves parses, so it never passes the bound; only bytes that begin a
// frame do. The bound is therefore held once the consumer has read a channel (settled): past it the
// source parked longest gives way: its frame is given up with the error answer (a request waiting
// for its payload is refused, a half frame is answered as far as it came), and its later bytes are
// parsed afresh. A source given up that way, or any source outside a frame, takes nobody's place
// when its bytes come: it parks the channel's old source, and it counts again only once its own
// bytes begin a frame. A parked payload whose time is up is given up the same way (expire), and so
// is a frame begun by bytes that gave way in the backlog (source_backlog.h) before any of it was
// read.
//
// A State has a FrameParser `parser` (and the payload its frame waits for). The program's side is
// an object with, all on the consumer thread:
//   State take(int channel)                  the channel's parse, left outside any frame
//   void put(int channel, const State&)
//   bool payload_waiting(const State&)       a payload is still to come (or to be dropped)
//   bool due(const State&)                   ... and its time is up
//   bool refuse_payload(State&)              refuses a request waiting for its payload: true
//                                            when one waited (a payload being dropped just ends)
//   void refuse_frame(const LinkFrame&, uint32_t type, uint64_t key)  the error answer for it
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/frame_parser.h"
#include "common/source_backlog.h"
#include "common/source_parking.h"

// Sources that may be inside a frame at once besides as many as there are channels.
constexpr size_t kParkedSources = 64;

template <typename State, int Channels, size_t Parked = kParkedSources>
class ChannelHandover {
  public:
    // Channel `channel`'s bytes are now those of (type, key).
    template <typename Program>
    void owner_changed(int channel, uint32_t type, uint64_t key, Program& program) {
        Owner& parsed = parsed_[channel];
        if (parsed.is(type, key)) return;
        const Owner old = parsed;
        parsed = Owner{true, type, key};
        // The new owner's parked parse leaves first: its place is free for the old owner's.
        State incoming;
        const bool was_parked = parking_.take(type, key, incoming);
        State outgoing = program.take(channel);
        // Nobody gives way here: the old source only moves from the channel to the parking (the
        // place storage has room for every source the bound allows, and one channel's more).
        if (old.used && unfinished(outgoing, program)) {
            parking_.park(
                old.type, old.key, outgoing,
                [&program](uint32_t t, uint64_t k, State& s) { give_up(t, k, s, program); });
        }
        inside_[channel] = false;
        if (was_parked) {
            program.put(channel, incoming);
            inside_[channel] = unfinished(incoming, program);
            return;
        }
        for (int other = 0; other < Channels; ++other) {
            if (other == channel || !parsed_[other].is(type, key)) continue;
            // Its hand-over there comes later: the parse leaves with it now.
            parsed_[other].used = false;
            program.put(channel, program.take(other));
            inside_[channel] = inside_[other];
            inside_[other] = false;
            return;
        }
    }

    // The consumer has read channel `channel` as far as it could; `unfinished` when its parse is
    // inside a frame or waits for a payload. Past the bound, the sources parked longest give way.
    template <typename Program>
    void settled(int channel, bool unfinished, Program& program) {
        inside_[channel] = unfinished;
        while (inside() > Channels + Parked &&
               parking_.give_way_oldest(
                   [&program](uint32_t t, uint64_t k, State& s) { give_up(t, k, s, program); })) {
        }
    }

    // Sources inside a frame: parked, or in a channel as the consumer last read it.
    size_t inside() const {
        size_t n = parking_.parked();
        for (bool in : inside_)
            n += in ? 1 : 0;
        return n;
    }

    // Parked payloads whose time is up are given up; a parked half frame waits for its source's
    // next bytes (or gives way to a newer one).
    template <typename Program>
    void expire(Program& program) {
        parking_.sweep([&program](uint32_t type, uint64_t key, State& state) {
            if (!program.due(state)) return false;
            give_up(type, key, state, program);
            return true;
        });
    }

    // Sources whose bytes gave way in the backlog: the frame their bytes began is given up. A unit
    // refused whole is answered even when it began none: its sender hears that it was refused.
    template <typename Program>
    static void gave_way(const std::vector<SourceBacklog::GaveWay>& gone, Program& program) {
        for (const SourceBacklog::GaveWay& g : gone) {
            LinkFrame frame{};
            if (frame_parser_first(g.start.data(), g.start.size(), 'T', frame) || g.whole)
                program.refuse_frame(frame, g.type, g.key);
        }
    }

    // `visit(const State&)` for each parked source.
    template <typename Visit>
    void each_parked(Visit visit) {
        parking_.sweep([&visit](uint32_t, uint64_t, State& state) {
            visit(static_cast<const State&>(state));
            return false;
        });
    }

    size_t parked() const { return parking_.parked(); }

    void clear() {
        parking_.clear();
        for (Owner& owner : parsed_)
            owner = Owner{};
        for (bool& in : inside_)
            in = false;
    }

  private:
    template <typename Program>
    static bool unfinished(const State& state, Program& program) {
        return state.parser.state != 0 || program.payload_waiting(state);
    }

    template <typename Program>
    static void give_up(uint32_t type, uint64_t key, State& state, Program& program) {
        if (program.refuse_payload(state) || state.parser.state == 0) return;
        program.refuse_frame(frame_parser_begun(state.parser), type, key);
        frame_parser_reset(state.parser);
    }

    // Whose bytes a channel's parse holds.
    struct Owner {
        bool used = false;
        uint32_t type = 0;
        uint64_t key = 0;
        bool is(uint32_t t, uint64_t k) const { return used && type == t && key == k; }
    };
    Owner parsed_[Channels];
    bool inside_[Channels] = {};  // the channel's parse is inside a frame
    // Every source the bound allows may be parked (all channels outside a frame), and one
    // channel's more until that channel is settled.
    SourceParking<State, Channels + Parked + 1> parking_;
};
