// Bytes of sources that wait for a command channel.
//
// A receive thread never waits for a channel. A new source's datagram that finds every channel
// owing its source (bytes stored that the consumer has not read yet) is kept here, and so is the
// part of a long message (a cloud command with its payload) that its channel's ring cannot hold
// yet. As channels come to rest the consumer moves the bytes in, oldest source first, so a new
// source waits for one pass of the consumer at most, never for another source's unfinished frame.
// A burst of requests from many new senders at once thus waits here whole and is served in turn.
//
// The table is bounded: kSources sources, kSourceBytes of each and kTotalBytes in all. A source's
// bytes beyond its share are dropped; when a new source finds every entry in use, or the bytes
// would pass the total, the sources waiting longest give way: their bytes are dropped unread, and
// the start of each is kept until the consumer takes them, so that the consumer can answer the
// frame it began with the error answer. A receive thread may take a burst of hundreds of new
// senders before the consumer's next pass (it runs at a higher priority), so that list holds many
// times the sources: each of them hears its fate. Past kGaveWay the oldest start is dropped and
// counted (unanswered). Both programs' channel tables keep one backlog under their own lock;
// nothing here locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

class SourceBacklog {
  public:
    static constexpr size_t kSources = 256;
    // A datagram of the engine's command port (8191 bytes) fits, and so does a cloud command with
    // the largest payload.
    static constexpr size_t kSourceBytes = 8192;
    static constexpr size_t kTotalBytes = 256 * 1024;

    struct Dropped {
        size_t bytes = 0;            // of the source that added them
        size_t gave_way = 0;         // sources whose bytes were dropped to make room
        uint32_t gave_way_type = 0;  // the last of them
        uint64_t gave_way_key = 0;
        size_t gave_way_bytes = 0;  // their bytes in all
        size_t unanswered = 0;      // sources that gave way earlier whose start was dropped
    };

    // A source whose bytes gave way, with their start.
    struct GaveWay {
        uint32_t type = 0;
        uint64_t key = 0;
        std::vector<uint8_t> start;
        bool whole = false;  // a unit refused whole: answered even when it begins no frame
    };
    static constexpr size_t kGaveWay = 8 * kSources;

    // Rounds over its channels that a consumer's pass may take: each channel read out takes one
    // waiting source a round, so these serve a full backlog in one pass, and a new source waits
    // for one pass at most, however many came before it (with a few rounds a pass, a source behind
    // a flood of hundreds waited for tens of passes, seconds on a loaded machine).
    static constexpr int rounds_for(int channels) {
        return static_cast<int>(kSources) / channels + 2;
    }
    static constexpr size_t kGaveWayStart = 64;

    // Appends the bytes to the source's entry, opening one when it has none.
    Dropped add(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length);
    bool holds(uint32_t type, uint64_t key) const;
    // Bytes of the source held here.
    size_t held(uint32_t type, uint64_t key) const;
    // A unit refused whole before any of it was stored (it cannot be kept, or it came cut): its
    // start is kept as that of a source that gave way, so that the consumer answers the frame it
    // began (a unit that begins none with the error answer of a frame of zeros). The count of
    // earlier starts dropped to make room (unanswered).
    size_t refuse_whole(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length);
    bool empty() const { return entries_.empty(); }
    size_t sources() const { return entries_.size(); }
    size_t bytes() const { return bytes_; }

    // Moves bytes into channels, the source waiting longest first: `place(type, key, bytes,
    // length)` stores what it can for the source and answers how many bytes it stored (0 when the
    // source can have no channel now). An entry whose bytes all went is closed; one that went in
    // part waits again behind the others, so that a source sending faster than its channel is read
    // (its bytes never all go) does not refill a channel read out before sources that waited for
    // one.
    template <typename Place>
    bool drain(Place place) {
        bool moved = false;
        std::deque<Entry> served;
        for (auto entry = entries_.begin(); entry != entries_.end();) {
            const size_t stored =
                place(entry->type, entry->key, entry->bytes.data(), entry->bytes.size());
            if (stored > 0) moved = true;
            bytes_ -= stored < entry->bytes.size() ? stored : entry->bytes.size();
            if (stored >= entry->bytes.size()) {
                entry = entries_.erase(entry);
                continue;
            }
            if (stored == 0) {
                ++entry;
                continue;
            }
            entry->bytes.erase(entry->bytes.begin(),
                               entry->bytes.begin() + static_cast<std::ptrdiff_t>(stored));
            served.push_back(std::move(*entry));
            entry = entries_.erase(entry);
        }
        for (Entry& e : served)
            entries_.push_back(std::move(e));
        return moved;
    }

    // The sources that gave way since the last take, oldest first.
    std::vector<GaveWay> take_gave_way();
    bool gave_way_waiting() const { return !gave_way_.empty(); }

    void clear() {
        entries_.clear();
        gave_way_.clear();
        bytes_ = 0;
    }

  private:
    struct Entry {
        uint32_t type = 0;
        uint64_t key = 0;
        std::vector<uint8_t> bytes;
    };
    Entry* find(uint32_t type, uint64_t key);
    // Keeps the start of bytes that gave way; the count of older starts dropped (0 or 1).
    size_t keep_start(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length,
                      bool whole = false);
    // Drops the source waiting longest but (keep_type, keep_key); false when there is none.
    bool give_way(Dropped& dropped, uint32_t keep_type, uint64_t keep_key);

    std::deque<Entry> entries_;  // oldest source first
    size_t bytes_ = 0;           // held in all
    std::deque<GaveWay> gave_way_;
};
