// Bytes of sources that wait for a command channel.
//
// A receive thread never waits for a channel. A new source's datagram that finds every channel
// owing its source (bytes stored that the consumer has not read yet) is kept here, and so is the
// part of a long message (a cloud command with its payload) that its channel's ring cannot hold
// yet. As channels come to rest the consumer moves the bytes in, oldest source first, so a new
// source waits for one pass of the consumer at most, never for another source's unfinished frame.
//
// The table is bounded: a source's bytes beyond kSourceBytes are dropped, and when every entry is
// in use the source waiting longest gives way to the new one. Both programs' channel tables keep
// one backlog under their own lock; nothing here locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class SourceBacklog {
  public:
    static constexpr size_t kSources = 32;
    // A datagram of the engine's command port (8191 bytes) fits, and so does a cloud command with
    // the largest payload.
    static constexpr size_t kSourceBytes = 8192;

    struct Dropped {
        size_t bytes = 0;            // of the source that added them
        uint32_t gave_way_type = 0;  // the source that gave way, when `gave_way`
        uint64_t gave_way_key = 0;
        size_t gave_way_bytes = 0;
        bool gave_way = false;
    };

    // Appends the bytes to the source's entry, opening one when it has none.
    Dropped add(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length);
    bool holds(uint32_t type, uint64_t key) const;
    bool empty() const { return entries_.empty(); }
    size_t sources() const { return entries_.size(); }

    // Moves bytes into channels, oldest source first: `place(type, key, bytes, length)` stores what
    // it can for the source and answers how many bytes it stored (0 when the source can have no
    // channel now). An entry whose bytes all went is closed. True when any byte was moved.
    template <typename Place>
    bool drain(Place place) {
        bool moved = false;
        for (auto entry = entries_.begin(); entry != entries_.end();) {
            const size_t stored =
                place(entry->type, entry->key, entry->bytes.data(), entry->bytes.size());
            if (stored > 0) moved = true;
            if (stored >= entry->bytes.size()) {
                entry = entries_.erase(entry);
                continue;
            }
            entry->bytes.erase(entry->bytes.begin(),
                               entry->bytes.begin() + static_cast<std::ptrdiff_t>(stored));
            ++entry;
        }
        return moved;
    }

    void clear() { entries_.clear(); }

  private:
    struct Entry {
        uint32_t type = 0;
        uint64_t key = 0;
        std::vector<uint8_t> bytes;
    };
    std::deque<Entry> entries_;  // oldest source first
};
