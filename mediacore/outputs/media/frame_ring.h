// Five-slot ring of raw pictures handed from one writer thread to one reader thread through two
// counts and a taken byte (no lock). A full ring holds four pictures and drops further puts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int kFrameRingSlots = 5;

enum FrameRingType : int { kFrameRingYuv420 = 0, kFrameRingYuv422 = 1, kFrameRingRgb24 = 2 };

struct FrameRing {
    uint8_t* buffers[kFrameRingSlots] = {};
    // A slot's bytes are complete before the count that hands it over moves.
    std::atomic<uint8_t> taken{0};
    std::atomic<uint32_t> write_count{0};
    std::atomic<uint32_t> read_count{0};
    uint8_t ready = 0;
    uint32_t width = 0, height = 0;
    size_t slot_size = 0;
};

// Picture bytes of a type: 4:2:0, 4:2:2, 24-bit; 0 for other types.
size_t frame_ring_picture_size(uint32_t width, uint32_t height, int type);
int frame_ring_alloc(FrameRing* ring, uint32_t width, uint32_t height, int type);  // 1, 0 failed
void frame_ring_free(FrameRing* ring);
// 1 stored; 0 when the ring is full, not ready, or the picture is larger than a slot.
int frame_ring_put(FrameRing* ring, const uint8_t* data, size_t length);
int frame_ring_put_bgr24(FrameRing* ring, const uint8_t* bgr24);
// 1 with the slot at the read position taken and its buffer in *out; 0 when none is granted.
int frame_ring_get(FrameRing* ring, uint8_t** out);
int frame_ring_release(FrameRing* ring);  // 1
void frame_ring_untake(FrameRing* ring);
