// Entry ring of the MPEG-TS muxer: each entry is a 16-byte header (data length in the first four
// bytes, 90 kHz timestamp in the last eight) and the data, both wrapping at the end.
//
// One producer and one consumer: the producer alone moves the write index (and the mark), the
// consumer alone moves the read and pending read indices. The indices are atomic and a written
// entry is complete before the write index moves past it. A read does not consume the entry
// until it is committed. Allocation and freeing are the owner's, with both sides stopped.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct TsRingEntryHeader {
    uint32_t length = 0;
    int64_t timestamp = 0;
};

struct RingBuffer {
    uint8_t* base = nullptr;
    uint32_t size = 0;
    std::atomic<uint32_t> write{0};
    std::atomic<uint32_t> read{0};
    uint32_t pending_read = 0;  // behind the entry last read
    uint32_t mark = 0;          // write index saved for a rewind
};

enum class RingRead {
    Empty,     // nothing waits
    Read,      // entry copied, pending read index behind it
    TooLarge,  // the head entry does not fit the buffer; header filled, pending index behind it
};

int AllocRingBuffer(RingBuffer* ring, uint32_t size);  // 1, or 0 without memory
void FreeRingBuffer(RingBuffer* ring);
// 1 stored; 0 when the ring cannot hold the entry now or ever.
int WriteRingBuffer(RingBuffer* ring, const TsRingEntryHeader& header, const uint8_t* data,
                    uint32_t length);
// 1 with the oldest entry copied (not yet consumed); 0 when empty or too large for `capacity`
// (reported on the console).
int ReadRingBuffer(RingBuffer* ring, TsRingEntryHeader* header, uint8_t* buffer, uint32_t capacity);
// The same, telling the too-large case apart so that the consumer can drop that entry.
RingRead ts_ring_read(RingBuffer* ring, TsRingEntryHeader* header, uint8_t* buffer,
                      uint32_t capacity);
void CommitRingBuffer(RingBuffer* ring);  // read := pending read (consumer)
void MarkRingBuffer(RingBuffer* ring);    // mark := write (producer)
void RewindRingBuffer(RingBuffer* ring);  // write := mark (producer)
// All four indices 0: only while neither side runs.
void ResetRingBuffer(RingBuffer* ring);
// Consumer side: drops everything that waits by moving the read index only, so a producer that
// writes at the same time is never disturbed.
void DiscardRingBuffer(RingBuffer* ring);
// Distance of two timestamps; 0 when either is -1.
int64_t TsTimestampDistance(int64_t a, int64_t b);
