#include "mediacore/encoder/stream_hook.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "mediacore/encoder/encoder_output_hook.h"
#include "mediacore/encoder/source_time.h"
#include "mediacore/runtime/logger.h"

namespace {

struct UnitState {
    std::unique_ptr<uint8_t[]> unit;  // the delimiter, then the unit's sections
    uint32_t fill = 0;
    uint32_t delimiter = 0;  // bytes of the delimiter at the unit's start
    uint32_t count = 0;      // delimiters seen
    bool dropping = false;   // sections are ignored until the next delimiter
    bool ended_frame = false;
    // The stream's picture clock (unit_clock.h); kept over runs.
    uint32_t rate_num = 60000, rate_den = 1000;
    uint64_t pictures = 0;   // units delivered on this video id
    int64_t run_base = 0;    // stream time of the run's first unit (or of the last rate change)
    uint64_t run_units = 0;  // units delivered since run_base
    bool run_started = false;
    int64_t next_time = 0;  // where the unit after the last one delivered lies
    int64_t last_time = 0;  // time of the last unit delivered
    bool delivered = false;
    // The time its picture was taken, of the unit being gathered (from its stream buffer).
    bool unit_timed = false;
    int64_t unit_time = 0;
};

UnitState g_state[kStreamHookVideoIds];

UnitState* state_of(int videoID) {
    if (videoID < 0 || videoID >= kStreamHookVideoIds) return nullptr;
    UnitState& s = g_state[videoID];
    if (!s.unit) s.unit.reset(new uint8_t[kStreamUnitCapacity]);
    return &s;
}

const AL_TStreamMetaData* stream_meta(const AL_TBuffer* stream) {
    return reinterpret_cast<const AL_TStreamMetaData*>(
        AL_Buffer_GetMetaData(stream, AL_META_TYPE_STREAM));
}

// Copies `length` bytes of the circular buffer from `offset` (wrapping once) to `out`.
void copy_section(const uint8_t* data, size_t size, uint32_t offset, uint32_t length,
                  uint8_t* out) {
    const size_t first = std::min<size_t>(length, size - offset);
    std::memcpy(out, data + offset, first);
    std::memcpy(out + first, data, length - first);
}

bool section_fits(const AL_TStreamSection& s, size_t size) {
    return s.uOffset < size && s.uLength <= size;
}

// Completes a filler section in stream order: from its first 0xFF byte up to its last byte.
void complete_filler(uint8_t* data, size_t size, const AL_TStreamSection& s) {
    if (s.uLength < 5)
        throw StreamWriterError("Section length(" + std::to_string(s.uLength) +
                                ") must be higher than 4");
    auto at = [&](uint32_t i) -> uint8_t& { return data[(s.uOffset + i) % size]; };
    uint32_t i = 0;
    while (i < s.uLength - 1 && at(i) != 0xFF)
        ++i;
    for (; i < s.uLength - 1; ++i)
        at(i) = 0xFF;
    if (at(s.uLength - 1) != 0x80) throw StreamWriterError("pData[uLength] must end with 0x80");
}

// An access-unit delimiter section (AVC 6 bytes, HEVC 7) begins a unit.
bool is_delimiter(const AL_TStreamSection& section) {
    return section.uLength == 6 || section.uLength == 7;
}

int64_t picture_ticks(const UnitState& s, uint64_t units) {
    return static_cast<int64_t>(units * static_cast<uint64_t>(kUnitClockHz) * s.rate_den /
                                s.rate_num);
}

// Hands the gathered unit on, stamped with the time its picture was taken; a unit whose time is
// not known (a stream buffer without one) lies one picture after the unit before it.
void deliver(UnitState& s, int videoID) {
    UnitClock clock;
    clock.picture = s.pictures++;
    clock.rate_num = s.rate_num;
    clock.rate_den = s.rate_den;
    if (s.unit_timed) {
        // Pictures the encoder never got leave their gap; units of a burst keep distinct times.
        clock.time = s.delivered && s.unit_time <= s.last_time ? s.last_time + 1 : s.unit_time;
        s.run_started = true;
        s.run_base = clock.time;
        s.run_units = 1;
    } else {
        if (!s.run_started) {
            s.run_started = true;
            s.run_base = std::max(s.next_time, unit_clock_now());
            s.run_units = 0;
        }
        clock.time = s.run_base + picture_ticks(s, s.run_units++);
        if (s.delivered && clock.time <= s.last_time) clock.time = s.last_time + 1;
    }
    s.next_time = std::max(clock.time + 1, s.run_base + picture_ticks(s, s.run_units));
    s.last_time = clock.time;
    s.delivered = true;
    encoder_output_hook(videoID, s.unit.get() + s.delimiter, static_cast<int>(s.fill - s.delimiter),
                        0, 0, &clock);
}

// The channel's frame rate (frame_rate * 1000 / clock_ratio pictures per second); a change
// starts the pace afresh where the stream stands.
void set_rate(UnitState& s, const AL_TEncSettings& settings) {
    const AL_TRCParam& rc = settings.chan.rc;
    if (rc.frame_rate == 0 || rc.clock_ratio == 0) return;
    const uint32_t num = rc.frame_rate * 1000u, den = rc.clock_ratio;
    if (num == s.rate_num && den == s.rate_den) return;
    if (s.run_started) {
        s.run_base = s.next_time;
        s.run_units = 0;
    }
    s.rate_num = num;
    s.rate_den = den;
}

}  // namespace

int stream_writer_write(AL_TBuffer* stream, const AL_TEncSettings& settings, int videoID,
                        uint64_t* bytes) {
    const AL_TStreamMetaData* meta = stream_meta(stream);
    if (!meta) return 0;
    uint8_t* data = AL_Buffer_GetData(stream);
    const size_t size = AL_Buffer_GetSize(stream);
    UnitState* state = state_of(videoID);
    if (state) set_rate(*state, settings);
    // The buffer's time belongs to the first unit that begins in it.
    int64_t taken = 0;
    const bool timed = source_time_get(stream, &taken);
    bool time_pending = timed;
    int frames = 0;
    for (int i = 0; i < meta->uNumSection; ++i) {
        const AL_TStreamSection& s = meta->pSections[i];
        if (s.eFlags & AL_SECTION_END_FRAME_FLAG) ++frames;
        if (s.uLength > 0 && !section_fits(s, size))
            throw StreamWriterError("Section " + std::to_string(i) + " lies outside the buffer");
        if (s.eFlags & AL_SECTION_APP_FILLER_FLAG) {
            const uint32_t profile = settings.chan.profile;
            if (!AL_IsAvc(profile) && !AL_IsHevc(profile))
                throw StreamWriterError("Codec must be either AVC or HEVC");
            complete_filler(data, size, s);
        }
        stream_hook_section(stream, s, videoID);
        if (state && is_delimiter(s)) {
            state->unit_timed = time_pending;
            state->unit_time = taken;
            time_pending = false;
        }
        if (bytes) *bytes += s.uLength;
    }
    return frames;
}

void stream_hook_section(const AL_TBuffer* stream, const AL_TStreamSection& section, int videoID) {
    if (section.uLength == 0) return;
    UnitState* s = state_of(videoID);
    if (!s) return;
    const uint8_t* data = AL_Buffer_GetData(stream);
    const size_t size = AL_Buffer_GetSize(stream);
    if (!section_fits(section, size)) return;
    s->ended_frame = (section.eFlags & AL_SECTION_END_FRAME_FLAG) != 0;
    const uint32_t length = section.uLength;
    if (is_delimiter(section)) {
        if (s->count > 0 && !s->dropping) deliver(*s, videoID);
        s->unit_timed = false;  // until the stream writer gives the unit its time
        s->count += 1;
        s->dropping = false;
        copy_section(data, size, section.uOffset, length, s->unit.get());
        s->fill = length;
        s->delimiter = length;
        return;
    }
    if (s->dropping) return;
    if (length > kStreamUnitCapacity - s->fill) {
        LOG_I("stream hook: unit of video id %d over %u bytes dropped", videoID,
              kStreamUnitCapacity);
        stream_hook_drop_unit(videoID);
        return;
    }
    copy_section(data, size, section.uOffset, length, s->unit.get() + s->fill);
    s->fill += length;
}

void stream_hook_drop_unit(int videoID) {
    if (videoID < 0 || videoID >= kStreamHookVideoIds) return;
    UnitState& s = g_state[videoID];
    s.dropping = true;
    s.fill = 0;
}

void stream_hook_finish(int videoID) {
    if (videoID < 0 || videoID >= kStreamHookVideoIds) return;
    UnitState& s = g_state[videoID];
    if (s.count > 0 && !s.dropping && s.fill > s.delimiter) {
        if (s.ended_frame)
            deliver(s, videoID);
        else
            LOG_I("stream hook: unfinished last unit of video id %d dropped (%u bytes)", videoID,
                  s.fill - s.delimiter);
    }
    s.fill = 0;
    s.delimiter = 0;
    s.count = 0;
    s.dropping = false;
    s.ended_frame = false;
    s.run_started = false;  // the next run takes up the clock again
}

void stream_hook_reset_for_tests() {
    for (int v = 0; v < kStreamHookVideoIds; ++v) {
        stream_hook_finish(v);
        g_state[v].pictures = 0;
        g_state[v].next_time = 0;
        g_state[v].last_time = 0;
        g_state[v].delivered = false;
        g_state[v].unit_timed = false;
        g_state[v].rate_num = 60000;
        g_state[v].rate_den = 1000;
    }
}

void split_picture_sizes(const AL_TBuffer* stream, std::deque<ImageSize>& sizes) {
    if (sizes.empty())
        throw std::runtime_error(
            "You need at least one empty image size structure to begin the first frame");
    const AL_TStreamMetaData* meta = stream_meta(stream);
    if (!meta) return;
    for (int i = 0; i < meta->uNumSection; ++i) {
        // The section that ends a picture belongs to it; the next picture begins behind it.
        const AL_TStreamSection& s = meta->pSections[i];
        sizes.back().size += static_cast<int32_t>(s.uLength);
        if (s.eFlags & AL_SECTION_END_FRAME_FLAG) {
            sizes.back().finished = true;
            sizes.push_back(ImageSize{0, false});
        }
    }
}
