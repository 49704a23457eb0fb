/*
 * Moves raw pictures from a writer to a reader by copying or converting each into the slot at
 * write_count % 5 and handing out the slot at read_count % 5. Alloc must come first, as put and
 * get refuse a ring that is not ready. The writer advances write_count; the reader takes a slot
 * with get, then advances read_count with release or gives the take up with untake.
 */
#include "mediacore/outputs/media/frame_ring.h"

#include <cstdlib>
#include <cstring>

#include "mediacore/outputs/media/yuv_convert.h"

size_t frame_ring_picture_size(uint32_t width, uint32_t height, int type) {
    const size_t pixels = static_cast<size_t>(width) * height;
    switch (type) {
        case kFrameRingYuv420:
            return pixels * 3 / 2;
        case kFrameRingYuv422:
            return pixels * 2;
        case kFrameRingRgb24:
            return pixels * 3;
        default:
            return 0;
    }
}

int frame_ring_alloc(FrameRing* ring, uint32_t width, uint32_t height, int type) {
    if (!ring) return 0;
    ring->write_count = 0;
    ring->read_count = 0;
    ring->taken = 0;
    ring->width = width;
    ring->height = height;
    ring->slot_size = frame_ring_picture_size(width, height, type);
    for (auto& b : ring->buffers) {
        // An unknown type gives size 0; one byte is asked for instead, since calloc may answer
        // null for zero bytes and that would read as a failure.
        b = static_cast<uint8_t*>(std::calloc(1, ring->slot_size ? ring->slot_size : 1));
        if (!b) {
            frame_ring_free(ring);
            return 0;
        }
    }
    ring->ready = 1;
    return 1;
}

void frame_ring_free(FrameRing* ring) {
    if (!ring) return;
    for (auto& b : ring->buffers) {
        std::free(b);
        b = nullptr;
    }
    ring->ready = 0;
}

namespace {
bool full(const FrameRing* ring) {
    // One slot stays empty so that a full ring differs from an empty one: with 4 written and 0
    // read, (4 + 1) % 5 equals 0 % 5.
    return ring->write_count != 0 &&
           (ring->write_count + 1) % kFrameRingSlots == ring->read_count % kFrameRingSlots;
}
}  // namespace

int frame_ring_put(FrameRing* ring, const uint8_t* data, size_t length) {
    if (!ring || !ring->ready || !data || length > ring->slot_size || full(ring)) return 0;
    std::memcpy(ring->buffers[ring->write_count % kFrameRingSlots], data, length);
    // Moves after the copy, or the reader could get a half-written picture.
    ring->write_count = ring->write_count + 1;
    return 1;
}

int frame_ring_put_bgr24(FrameRing* ring, const uint8_t* bgr24) {
    if (!ring || !ring->ready || !bgr24 || full(ring) ||
        ring->slot_size < frame_ring_picture_size(ring->width, ring->height, kFrameRingYuv420))
        return 0;
    bgr24_to_i420(ring->buffers[ring->write_count % kFrameRingSlots], bgr24,
                  static_cast<int>(ring->width), static_cast<int>(ring->height));
    ring->write_count = ring->write_count + 1;
    return 1;
}

int frame_ring_get(FrameRing* ring, uint8_t** out) {
    if (!ring || !ring->ready || ring->write_count == 0 || ring->write_count <= ring->read_count)
        return 0;
    if (ring->taken && ring->read_count <= 3) return 0;
    ring->taken = 1;
    if (out) *out = ring->buffers[ring->read_count % kFrameRingSlots];
    return 1;
}

int frame_ring_release(FrameRing* ring) {
    if (ring && ring->taken) {
        ring->taken = 0;
        // Frees the slot for the writer, so the buffer from get is not to be read after this.
        ring->read_count = ring->read_count + 1;
    }
    return 1;
}

void frame_ring_untake(FrameRing* ring) {
    if (ring) ring->taken = 0;
}
