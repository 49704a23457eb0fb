/*
 * Moves single bytes from one writer to one reader through a buffer the ring does not own, without
 * a lock. Each side advances its own pointer and loads the other's with acquire, which pairs with
 * the release store that published it. pipe_init must finish before either side runs, because base
 * and end are plain pointers.
 */
#include "mediacore/commands/pipe_ring.h"

#include "common/time_util.h"
#include "mediacore/runtime/console.h"

namespace {

uint8_t* step(const PipeRing& ring, uint8_t* p) {
    ++p;
    return p >= ring.end ? ring.base : p;
}

void full_note(PipeRing& ring, const char* text) {
    uint64_t count = 0;
    if (ring.full_log.note(now_ms(), &count))
        console_print("%s%s\r\n", text, repeat_suffix(count, "refused writes").c_str());
}

}  // namespace

void pipe_init(PipeRing& ring, uint8_t* buffer, size_t length) {
    ring.base = buffer;
    ring.end = buffer + (length % 65536);
    ring.write.store(buffer, std::memory_order_release);
    ring.read.store(buffer, std::memory_order_release);
    ring.full_log = RepeatLimit(kPipeFullLogPeriodMs);
}

int pipe_read(PipeRing& ring, uint8_t& byte) {
    // Outside pipe_init the reader alone stores this pointer, so a relaxed load is enough.
    uint8_t* r = ring.read.load(std::memory_order_relaxed);
    uint8_t* w = ring.write.load(std::memory_order_acquire);
    if (w == r) {
        byte = 0xFF;
        return 0;
    }
    if (w >= ring.end) console_print("pipe_read error\r\n");
    byte = *r;
    ring.read.store(step(ring, r), std::memory_order_release);
    return 1;
}

int pipe_write(PipeRing& ring, uint8_t byte) {
    uint8_t* w = ring.write.load(std::memory_order_relaxed);
    uint8_t* r = ring.read.load(std::memory_order_acquire);
    if (w + 1 == r) {
        full_note(ring, "pipe_write error 2");
        return 0;
    }
    // The full test for a write pointer about to wrap: in an 8-byte ring with read at base,
    // writing stops at base + 7 with seven bytes held. Filling the last slot would make the
    // pointers equal, which means empty.
    if (w == ring.end - 1 && r == ring.base) {
        full_note(ring, "pipe_write error 1");
        return 0;
    }
    *w = byte;
    ring.write.store(step(ring, w), std::memory_order_release);
    return 1;
}

bool pipe_is_empty(const PipeRing& ring) {
    return ring.write.load(std::memory_order_acquire) == ring.read.load(std::memory_order_acquire);
}

bool pipe_is_full(const PipeRing& ring) {
    uint8_t* w = ring.write.load(std::memory_order_acquire);
    uint8_t* r = ring.read.load(std::memory_order_acquire);
    return w + 1 == r || (w == ring.end - 1 && r == ring.base);
}

size_t pipe_count(const PipeRing& ring) {
    uint8_t* w = ring.write.load(std::memory_order_acquire);
    uint8_t* r = ring.read.load(std::memory_order_acquire);
    size_t length = static_cast<size_t>(ring.end - ring.base);
    // Once write has wrapped behind read the gap is subtracted: length 8, write at 2 and read at 6
    // give 8 - 4 = 4 bytes.
    return w >= r ? static_cast<size_t>(w - r) : length - static_cast<size_t>(r - w);
}
