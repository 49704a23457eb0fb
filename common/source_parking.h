// The unfinished frames of sources whose channel went to another source.
//
// A channel whose source is inside a frame, or waits for a payload, goes to a new source as soon as
// its bytes are read: the consumer parks the old source's parser state here and hands it back when
// that source has a channel again, so the rest of its frame goes on where it stopped. A half frame
// thus costs only its own source. The table is bounded: when it is full, the source parked longest
// gives way (its frame is refused as one whose rest did not come); a user with a tighter bound lets
// sources give way itself (give_way_oldest). Consumer thread only.
#pragma once

#include <cstddef>
#include <cstdint>

template <typename State, size_t N>
class SourceParking {
  public:
    // Parks the source's state. When every place is taken, `give_way(type, key, state)` gets the
    // state of the source parked longest first, whose place then goes to this one.
    template <typename GiveWay>
    void park(uint32_t type, uint64_t key, const State& state, GiveWay give_way) {
        Place* place = nullptr;
        for (Place& p : places_) {
            if (!p.used) {
                place = &p;
                break;
            }
            if (!place || p.order < place->order) place = &p;
        }
        if (place->used) give_way(place->type, place->key, place->state);
        place->used = true;
        place->type = type;
        place->key = key;
        place->order = ++order_;
        place->state = state;
    }

    // `give_way(type, key, state)` gets the state of the source parked longest, whose place is then
    // free; false when none is parked.
    template <typename GiveWay>
    bool give_way_oldest(GiveWay give_way) {
        Place* oldest = nullptr;
        for (Place& p : places_)
            if (p.used && (!oldest || p.order < oldest->order)) oldest = &p;
        if (!oldest) return false;
        oldest->used = false;
        give_way(oldest->type, oldest->key, oldest->state);
        return true;
    }

    // Moves the source's parked state into `state`; false when it has none.
    bool take(uint32_t type, uint64_t key, State& state) {
        for (Place& p : places_) {
            if (p.used && p.type == type && p.key == key) {
                state = p.state;
                p.used = false;
                return true;
            }
        }
        return false;
    }

    // `visit(type, key, state)` for each parked source; a visit that answers true lets it go.
    template <typename Visit>
    void sweep(Visit visit) {
        for (Place& p : places_)
            if (p.used && visit(p.type, p.key, p.state)) p.used = false;
    }

    size_t parked() const {
        size_t n = 0;
        for (const Place& p : places_)
            n += p.used ? 1 : 0;
        return n;
    }

    void clear() {
        for (Place& p : places_)
            p.used = false;
    }

  private:
    struct Place {
        bool used = false;
        uint32_t type = 0;
        uint64_t key = 0;
        uint64_t order = 0;
        State state{};
    };
    Place places_[N];
    uint64_t order_ = 0;
};
