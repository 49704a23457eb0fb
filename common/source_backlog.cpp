/*
 * Holds bytes per source in arrival order within fixed bounds. add() cuts the input to the
 * source's share, then evicts from the front until the rest fits; each evicted source leaves its
 * first bytes in a second queue, which take_gave_way() empties. The running total must change with
 * every entry's bytes, because eviction relies on it.
 */
#include "common/source_backlog.h"

#include <iterator>

bool SourceBacklog::give_way(Dropped& dropped, uint32_t keep_type, uint64_t keep_key) {
    auto oldest = entries_.begin();
    // The kept source can only be passed over at the front; the next one is then the oldest other
    // source.
    if (oldest != entries_.end() && oldest->type == keep_type && oldest->key == keep_key) ++oldest;
    if (oldest == entries_.end()) return false;
    ++dropped.gave_way;
    dropped.gave_way_type = oldest->type;
    dropped.gave_way_key = oldest->key;
    dropped.gave_way_bytes += oldest->bytes.size();
    bytes_ -= oldest->bytes.size();
    // Copies the start while the entry still exists; the erase below frees those bytes.
    dropped.unanswered +=
        keep_start(oldest->type, oldest->key, oldest->bytes.data(), oldest->bytes.size());
    entries_.erase(oldest);
    return true;
}

size_t SourceBacklog::keep_start(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length,
                                 bool whole) {
    size_t unanswered = 0;
    if (gave_way_.size() >= kGaveWay) {
        gave_way_.pop_front();
        ++unanswered;
    }
    const size_t start = length < kGaveWayStart ? length : kGaveWayStart;
    gave_way_.push_back(GaveWay{type, key, std::vector<uint8_t>(bytes, bytes + start), whole});
    return unanswered;
}

size_t SourceBacklog::refuse_whole(uint32_t type, uint64_t key, const uint8_t* bytes,
                                   size_t length) {
    return keep_start(type, key, bytes, length, true);
}

size_t SourceBacklog::held(uint32_t type, uint64_t key) const {
    for (const Entry& e : entries_)
        if (e.type == type && e.key == key) return e.bytes.size();
    return 0;
}

SourceBacklog::Dropped SourceBacklog::add(uint32_t type, uint64_t key, const uint8_t* bytes,
                                          size_t length) {
    Dropped dropped;
    const Entry* entry = find(type, key);
    const size_t held = entry ? entry->bytes.size() : 0;
    // With 8000 bytes held, a further 500 keeps 192 and drops 308.
    const size_t kept = length < kSourceBytes - held ? length : kSourceBytes - held;
    dropped.bytes = length - kept;
    // Leaves before anything is evicted or an empty entry is opened.
    if (kept == 0) return dropped;
    if (!entry && entries_.size() >= kSources) give_way(dropped, type, key);
    // The total holds: those waiting longest make room (the source's own bytes stay in order).
    while (bytes_ + kept > kTotalBytes && give_way(dropped, type, key)) {
    }
    // Looked up again because evicting erases from the deque, which can invalidate the earlier
    // pointer.
    Entry* own = find(type, key);
    if (!own) {
        entries_.push_back(Entry{type, key, {}});
        own = &entries_.back();
    }
    own->bytes.insert(own->bytes.end(), bytes, bytes + kept);
    bytes_ += kept;
    return dropped;
}

std::vector<SourceBacklog::GaveWay> SourceBacklog::take_gave_way() {
    std::vector<GaveWay> taken(std::make_move_iterator(gave_way_.begin()),
                               std::make_move_iterator(gave_way_.end()));
    // The moved-from records still count as elements until cleared.
    gave_way_.clear();
    return taken;
}

SourceBacklog::Entry* SourceBacklog::find(uint32_t type, uint64_t key) {
    for (Entry& e : entries_)
        if (e.type == type && e.key == key) return &e;
    return nullptr;
}

bool SourceBacklog::holds(uint32_t type, uint64_t key) const {
    for (const Entry& e : entries_)
        if (e.type == type && e.key == key) return true;
    return false;
}
