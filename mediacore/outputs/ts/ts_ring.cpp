/*
 * Passes variable-length entries through a byte ring from one writing side to one reading side.
 * WriteRingBuffer copies header and data first and moves the write index last; ts_ring_read copies
 * the oldest entry out and only notes where it ends, and CommitRingBuffer then frees the space.
 * Equal indices mean empty, so a write must never fill the ring until they meet.
 */
#include "mediacore/outputs/ts/ts_ring.h"

#include <cstdlib>
#include <cstring>

#include "mediacore/outputs/ts/ts_messages.h"

namespace {
constexpr uint32_t kHeaderSize = 16;

// Copies `n` bytes into the ring at `pos`, wrapping at the end; returns the position behind.
uint32_t copy_in(RingBuffer* r, uint32_t pos, const uint8_t* src, uint32_t n) {
    // With size 100, pos 90 and 16 bytes, 10 go to the end and 6 to the start, and 6 is returned.
    const uint32_t first = n < r->size - pos ? n : r->size - pos;
    if (first) std::memcpy(r->base + pos, src, first);
    if (n > first) std::memcpy(r->base, src + first, n - first);
    return (pos + n) % r->size;
}

uint32_t copy_out(const RingBuffer* r, uint32_t pos, uint8_t* dst, uint32_t n) {
    const uint32_t first = n < r->size - pos ? n : r->size - pos;
    if (first) std::memcpy(dst, r->base + pos, first);
    if (n > first) std::memcpy(dst + first, r->base, n - first);
    return (pos + n) % r->size;
}
}  // namespace

int AllocRingBuffer(RingBuffer* ring, uint32_t size) {
    FreeRingBuffer(ring);
    // On failure the ring keeps a null base, which makes reads and writes return at once.
    ring->base = static_cast<uint8_t*>(std::malloc(size));
    if (!ring->base) return 0;
    ring->size = size;
    ResetRingBuffer(ring);
    return 1;
}

void FreeRingBuffer(RingBuffer* ring) {
    std::free(ring->base);
    ring->base = nullptr;
    ring->size = 0;
    ResetRingBuffer(ring);
}

int WriteRingBuffer(RingBuffer* ring, const TsRingEntryHeader& header, const uint8_t* data,
                    uint32_t length) {
    // 17 is the header and one spare byte. The sum is taken in 64 bits so that a huge length
    // cannot wrap; past this test the 32-bit sum below cannot wrap either.
    if (!ring->base || static_cast<uint64_t>(ring->size) <= static_cast<uint64_t>(length) + 17)
        return 0;
    const uint32_t w = ring->write.load(std::memory_order_relaxed);
    const uint32_t r = ring->read.load(std::memory_order_acquire);
    // Size 1000, write 900 and read 100 leave 200 free: 182 data bytes fit, 183 do not.
    const uint32_t free_space = r > w ? r - w : ring->size - w + r;
    if (w != r && free_space <= length + 17) return 0;
    uint8_t head[kHeaderSize] = {};
    std::memcpy(head, &header.length, 4);
    std::memcpy(head + 8, &header.timestamp, 8);
    uint32_t pos = copy_in(ring, w, head, kHeaderSize);
    if (length) pos = copy_in(ring, pos, data, length);
    ring->write.store(pos, std::memory_order_release);
    return 1;
}

RingRead ts_ring_read(RingBuffer* ring, TsRingEntryHeader* header, uint8_t* buffer,
                      uint32_t capacity) {
    if (!ring->base) return RingRead::Empty;
    const uint32_t r = ring->read.load(std::memory_order_relaxed);
    const uint32_t w = ring->write.load(std::memory_order_acquire);
    if (w == r) return RingRead::Empty;
    uint8_t head[kHeaderSize];
    const bool split = ring->size - r < kHeaderSize;
    uint32_t pos = copy_out(ring, r, head, kHeaderSize);
    std::memcpy(&header->length, head, 4);
    std::memcpy(&header->timestamp, head + 8, 8);
    if (header->length > capacity || !buffer) {
        ts_report(split ? kTsReadTooSmallB : kTsReadTooSmallA, static_cast<int>(header->length),
                  static_cast<int>(capacity));
        // Points past the entry without copying its data, so a commit drops it; without one the
        // next read meets it again.
        ring->pending_read = (pos + header->length) % ring->size;
        return RingRead::TooLarge;
    }
    pos = copy_out(ring, pos, buffer, header->length);
    ring->pending_read = pos;
    return RingRead::Read;
}

int ReadRingBuffer(RingBuffer* ring, TsRingEntryHeader* header, uint8_t* buffer,
                   uint32_t capacity) {
    return ts_ring_read(ring, header, buffer, capacity) == RingRead::Read ? 1 : 0;
}

void CommitRingBuffer(RingBuffer* ring) {
    ring->read.store(ring->pending_read, std::memory_order_release);
}

void MarkRingBuffer(RingBuffer* ring) {
    ring->mark = ring->write.load(std::memory_order_relaxed);
}

void RewindRingBuffer(RingBuffer* ring) {
    // Takes back what was written since the mark; the consumer must not have committed beyond it.
    ring->write.store(ring->mark, std::memory_order_release);
}

void ResetRingBuffer(RingBuffer* ring) {
    ring->write.store(0);
    ring->read.store(0);
    ring->pending_read = 0;
    ring->mark = 0;
}

void DiscardRingBuffer(RingBuffer* ring) {
    const uint32_t w = ring->write.load(std::memory_order_acquire);
    // Moved as well, or a later commit would set the read index back.
    ring->pending_read = w;
    ring->read.store(w, std::memory_order_release);
}

int64_t TsTimestampDistance(int64_t a, int64_t b) {
    if (a == -1 || b == -1) return 0;
    return a > b ? a - b : b - a;
}
