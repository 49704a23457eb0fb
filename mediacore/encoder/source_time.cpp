/*
 * Attaches a 64-bit time to a kit buffer as a meta-data record, created at the first set and
 * reused afterwards. Clearing keeps the record attached and only lowers its known flag, so a later
 * set needs no allocation. Copying goes through the getter and so either sets the target's time or
 * clears it.
 */
#include "mediacore/encoder/source_time.h"

#include <new>

namespace {

struct SourceTimeMeta {
    // Must stay the first member: the casts between AL_TMetaData and SourceTimeMeta rely on both
    // having the same address.
    AL_TMetaData header;
    int64_t time;
    bool known;
};

bool destroy(AL_TMetaData* self) {
    delete reinterpret_cast<SourceTimeMeta*>(self);
    return true;
}

AL_TMetaData* clone(AL_TMetaData* self) {
    auto* copy = new (std::nothrow) SourceTimeMeta(*reinterpret_cast<SourceTimeMeta*>(self));
    return copy ? &copy->header : nullptr;
}

SourceTimeMeta* record_of(const AL_TBuffer* buffer) {
    return reinterpret_cast<SourceTimeMeta*>(AL_Buffer_GetMetaData(buffer, kSourceTimeMetaType));
}

}  // namespace

bool source_time_set(AL_TBuffer* buffer, int64_t time) {
    if (!buffer) return false;
    SourceTimeMeta* record = record_of(buffer);
    if (!record) {
        record = new (std::nothrow) SourceTimeMeta{{kSourceTimeMetaType, clone, destroy}, 0, false};
        if (!record) return false;
        if (!AL_Buffer_AddMetaData(buffer, &record->header)) {
            // The buffer did not take the record, so it is still owned here.
            delete record;
            return false;
        }
    }
    record->time = time;
    record->known = true;
    return true;
}

void source_time_clear(AL_TBuffer* buffer) {
    if (SourceTimeMeta* record = buffer ? record_of(buffer) : nullptr) record->known = false;
}

bool source_time_get(const AL_TBuffer* buffer, int64_t* time) {
    const SourceTimeMeta* record = buffer ? record_of(buffer) : nullptr;
    if (!record || !record->known) return false;
    if (time) *time = record->time;
    return true;
}

void source_time_copy(const AL_TBuffer* from, AL_TBuffer* to) {
    int64_t time = 0;
    if (source_time_get(from, &time))
        source_time_set(to, time);
    else
        source_time_clear(to);
}
