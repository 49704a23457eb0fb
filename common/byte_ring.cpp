#include "common/byte_ring.h"

namespace {

uint32_t load_acquire(const uint32_t& word) {
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}
uint32_t load_relaxed(const uint32_t& word) {
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}
void store_release(uint32_t& word, uint32_t value) {
    __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

// The far side of a shared segment may leave any value in an index; bounds are the fixed layout's,
// never the header's, so a bad header cannot make us touch memory outside the data block.
bool in_range(uint32_t index) {
    return index < ByteRing::kEnd;
}

uint32_t next_index(uint32_t index) {
    return index == ByteRing::kEnd - 1 ? ByteRing::kStart : index + 1;
}

}  // namespace

void ring_init(ByteRing& ring) {
    store_release(ring.start, ByteRing::kStart);
    store_release(ring.read, ByteRing::kStart);
    store_release(ring.write, ByteRing::kStart);
    store_release(ring.end, ByteRing::kEnd);
}

int ring_put(ByteRing& ring, uint8_t byte) {
    const uint32_t write = load_relaxed(ring.write);
    // The consumer's release of `read` tells us it has finished with the slot we reuse.
    const uint32_t read = load_acquire(ring.read);
    // An index out of range is repaired by the consumer; until then bytes are dropped.
    if (!in_range(write)) return 0;
    const uint32_t next = next_index(write);
    if (next == read) return 0;
    ring.data[write] = byte;
    store_release(ring.write, next);
    return 1;
}

int ring_get(ByteRing& ring, uint8_t& byte) {
    uint32_t read = load_relaxed(ring.read);
    const uint32_t write = load_acquire(ring.write);
    if (read == write) {
        byte = 0xFF;
        return 0;
    }
    if (!in_range(read)) {
        // Only a corrupted segment gets here: start over at the producer's position.
        store_release(ring.read, in_range(write) ? write : ByteRing::kStart);
        byte = 0xFF;
        return 0;
    }
    byte = ring.data[read];
    store_release(ring.read, next_index(read));
    if (!in_range(write)) store_release(ring.write, ByteRing::kStart);
    return 1;
}

bool ring_is_empty(const ByteRing& ring) {
    return load_acquire(ring.read) == load_acquire(ring.write);
}

bool ring_is_full(const ByteRing& ring) {
    const uint32_t write = load_relaxed(ring.write);
    return !in_range(write) || next_index(write) == load_acquire(ring.read);
}

void ring_discard(ByteRing& ring) {
    const uint32_t write = load_acquire(ring.write);
    store_release(ring.read, in_range(write) ? write : ByteRing::kStart);
}
