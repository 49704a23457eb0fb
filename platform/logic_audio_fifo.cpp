/*
 * Turns register and ring numbers into atomic reads and writes on the shared audio window. A
 * register access with a FIFO meaning ends in a ring operation; the other registers are plain
 * 64-bit cells. The producer writes a word first and then releases the write index, and the
 * consumer acquires that index before it reads the word, so the two ends need no lock.
 */
#include "platform/logic_audio_fifo.h"

namespace logic_audio {
namespace {

enum HeaderWord { kWrite = 0, kRead = 1, kStarted = 2, kDropped = 3 };

uint32_t load(const uint32_t* at) {
    return __atomic_load_n(at, __ATOMIC_ACQUIRE);
}
void store(uint32_t* at, uint32_t value) {
    __atomic_store_n(at, value, __ATOMIC_RELEASE);
}
bool valid_ring(int ring) {
    return ring >= 0 && ring < kRings;
}

}  // namespace

int playback_start_register(int index) {
    static const int kStart[kPlaybackSets] = {0, 6, 3};
    return index >= 0 && index < kPlaybackSets ? kStart[index] : -1;
}
// An unknown index has to be caught before the addition: -1 + 1 would give 0, a real register.
int playback_data_register(int index) {
    const int start = playback_start_register(index);
    return start < 0 ? -1 : start + 1;
}
int playback_level_register(int index) {
    const int start = playback_start_register(index);
    return start < 0 ? -1 : start + 2;
}

uint32_t* LogicAudioRings::header(int ring) const {
    return reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(window_) + kHeaderOffset + 16 * ring);
}

// The last ring ends inside the window: 0x1000 + 8 rings x 896 words x 8 bytes = 0xF000. Callers
// check the ring number first.
uint64_t* LogicAudioRings::words(int ring) const {
    return reinterpret_cast<uint64_t*>(const_cast<uint8_t*>(window_) + kWordsOffset +
                                       static_cast<size_t>(ring) * kRingWords * 8);
}

bool LogicAudioRings::push(int ring, uint64_t word) {
    if (!valid_ring(ring)) return false;
    uint32_t* h = header(ring);
    const uint32_t write = load(&h[kWrite]);
    // With write 900 and read 10, 890 words are waiting and the next slot is 900 % 896 = 4. A full
    // ring refuses the new word and keeps the old ones.
    if (write - load(&h[kRead]) >= kRingWords) {
        store(&h[kDropped], load(&h[kDropped]) + 1);
        return false;
    }
    __atomic_store_n(&words(ring)[write % kRingWords], word, __ATOMIC_RELAXED);
    // Stored last: the release makes the word visible before the index that announces it.
    store(&h[kWrite], write + 1);
    return true;
}

bool LogicAudioRings::pop(int ring, uint64_t* word) {
    if (!valid_ring(ring)) return false;
    uint32_t* h = header(ring);
    const uint32_t read = load(&h[kRead]);
    const uint32_t write = load(&h[kWrite]);
    // A damaged file (indexes further apart than the ring) counts as empty rather than reading
    // stale words.
    if (write == read || write - read > kRingWords) return false;
    *word = __atomic_load_n(&words(ring)[read % kRingWords], __ATOMIC_RELAXED);
    store(&h[kRead], read + 1);
    return true;
}

uint32_t LogicAudioRings::level(int ring) const {
    if (!valid_ring(ring)) return 0;
    const uint32_t* h = header(ring);
    const uint32_t fill = load(&h[kWrite]) - load(&h[kRead]);
    return fill > kRingWords ? 0 : fill;
}

bool LogicAudioRings::started(int ring) const {
    return valid_ring(ring) && load(&header(ring)[kStarted]) != 0;
}

void LogicAudioRings::set_started(int ring, bool started) {
    if (valid_ring(ring)) store(&header(ring)[kStarted], started ? 1 : 0);
}

uint32_t LogicAudioRings::dropped(int ring) const {
    return valid_ring(ring) ? load(&header(ring)[kDropped]) : 0;
}

void LogicAudioRings::reset(int ring) {
    if (!valid_ring(ring)) return;
    uint32_t* h = header(ring);
    // Emptying moves the read index up to the write index, which stays as the producer left it.
    store(&h[kRead], load(&h[kWrite]));
    store(&h[kStarted], 0);
    store(&h[kDropped], 0);
}

uint64_t LogicAudioRings::load_register(int reg) {
    uint64_t word = 0;
    for (int p = 0; p < kPlaybackSets; ++p)
        if (reg == playback_level_register(p)) return level(playback_ring(p));
    for (int c = 0; c < kCaptureChannels; ++c) {
        // Reading a capture data register consumes a word; 0 can mean an empty ring or a word of
        // silence.
        if (reg == capture_data_register(c)) return pop(capture_ring(c), &word) ? word : 0;
        if (reg == capture_level_register(c)) return level(capture_ring(c));
    }
    // 0x100 / 8 = 32, so registers 0 to 31 are cells; a higher number would reach into the ring
    // headers.
    if (reg < 0 || static_cast<size_t>(reg) * 8 >= kHeaderOffset) return 0;
    return __atomic_load_n(reinterpret_cast<uint64_t*>(const_cast<uint8_t*>(window_) + 8 * reg),
                           __ATOMIC_ACQUIRE);
}

void LogicAudioRings::store_register(int reg, uint64_t value) {
    for (int p = 0; p < kPlaybackSets; ++p)
        if (reg == playback_data_register(p)) {
            push(playback_ring(p), value);
            return;
        }
    // No return after a match: the start value is also kept in its cell, unlike playback data,
    // which goes to the ring alone.
    for (int c = 0; c < kCaptureChannels; ++c)
        if (reg == capture_start_register(c) && value == 1) set_started(capture_ring(c), true);
    if (reg < 0 || static_cast<size_t>(reg) * 8 >= kHeaderOffset) return;
    __atomic_store_n(reinterpret_cast<uint64_t*>(const_cast<uint8_t*>(window_) + 8 * reg), value,
                     __ATOMIC_RELEASE);
}

}  // namespace logic_audio
