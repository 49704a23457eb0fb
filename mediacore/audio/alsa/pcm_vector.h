// A growable byte buffer of PCM with its own lock, between a device thread and its reader.
//
// Any thread may call any operation. A push is refused once more than kPcmVectorMax bytes are
// stored, so a reader that stops reading bounds the memory at about that much plus one push.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

constexpr size_t kPcmVectorMax = 409600;

struct PcmVector {
    std::mutex lock;
    std::vector<uint8_t> bytes;
};

enum PcmVectorResult { kPcmVectorOk = 0, kPcmVectorBadArgument = -1, kPcmVectorFull = -2 };

void audiovector_init(PcmVector* vector);
// Appends; refuses a null vector, null data, length 0 and a vector above kPcmVectorMax.
int audiovector_push(PcmVector* vector, const uint8_t* data, size_t length);
// Copies up to `length` bytes from the front into `out` and removes them; the count (0 for a
// null vector or destination).
size_t audiovector_pop(PcmVector* vector, uint8_t* out, size_t length);
void audiovector_clear(PcmVector* vector);
void audiovector_destroy(PcmVector* vector);
// The full stored size (no wrap at 64 KiB).
size_t audiovector_size(PcmVector* vector);
