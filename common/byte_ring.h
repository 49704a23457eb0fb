// Single-producer, single-consumer byte ring.
//
// The layout is binding: it is also the layout of a shared-memory segment, so a ring may live in
// memory that someone else supplies (ring_over). All words are little-endian:
//   offset 0   start  always 0
//   offset 4   write  next index to store; written only by the producer
//   offset 8   read   next index to take; written only by the consumer
//   offset 12  end    4095; indices run from start to end - 1
//   offset 16  data   4096 bytes; the slot at 4095 is never used
// One slot always stays free, so at most 4094 bytes are held.
//
// No lock: the producer publishes `write` with release order after storing the byte, the consumer
// reads the byte only after an acquire load of `write` (and the other way round for `read`), which
// also holds across processes that share the memory.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteRing {
    static constexpr uint32_t kStart = 0;
    static constexpr uint32_t kEnd = 4095;
    static constexpr size_t kDataSize = 4096;
    static constexpr size_t kCapacity = kEnd - kStart - 1;  // 4094 bytes

    uint32_t start;
    uint32_t write;
    uint32_t read;
    uint32_t end;
    uint8_t data[kDataSize];
};

static_assert(sizeof(ByteRing) == 4112, "a ring is one 4112-byte segment");
static_assert(offsetof(ByteRing, write) == 4 && offsetof(ByteRing, read) == 8 &&
                  offsetof(ByteRing, end) == 12 && offsetof(ByteRing, data) == 16,
              "ring header layout");

// Views externally supplied memory (at least sizeof(ByteRing) bytes, 4-byte aligned) as a ring.
// The memory is not changed; call ring_init when this side owns the set-up.
inline ByteRing* ring_over(void* memory) {
    return static_cast<ByteRing*>(memory);
}

// start 0, write 0, read 0, end 4095.
void ring_init(ByteRing& ring);
// Producer side: 1, or 0 when the ring is full (the byte is dropped).
int ring_put(ByteRing& ring, uint8_t byte);
// Consumer side: 1 and the byte, or 0 with the byte set to 0xFF when the ring is empty.
int ring_get(ByteRing& ring, uint8_t& byte);
// Either side: true when the consumer has taken every byte stored so far.
bool ring_is_empty(const ByteRing& ring);
// Producer side: true when a put would be refused (4094 bytes held, or a damaged write index).
bool ring_is_full(const ByteRing& ring);
// Consumer side: drops every byte stored so far.
void ring_discard(ByteRing& ring);
