#include "common/source_backlog.h"

SourceBacklog::Dropped SourceBacklog::add(uint32_t type, uint64_t key, const uint8_t* bytes,
                                          size_t length) {
    Dropped dropped;
    Entry* entry = nullptr;
    for (Entry& e : entries_)
        if (e.type == type && e.key == key) entry = &e;
    if (!entry) {
        if (entries_.size() >= kSources) {
            const Entry& oldest = entries_.front();
            dropped.gave_way = true;
            dropped.gave_way_type = oldest.type;
            dropped.gave_way_key = oldest.key;
            dropped.gave_way_bytes = oldest.bytes.size();
            entries_.pop_front();
        }
        entries_.push_back(Entry{type, key, {}});
        entry = &entries_.back();
    }
    const size_t room = kSourceBytes - entry->bytes.size();
    const size_t kept = length < room ? length : room;
    entry->bytes.insert(entry->bytes.end(), bytes, bytes + kept);
    dropped.bytes = length - kept;
    return dropped;
}

bool SourceBacklog::holds(uint32_t type, uint64_t key) const {
    for (const Entry& e : entries_)
        if (e.type == type && e.key == key) return true;
    return false;
}
