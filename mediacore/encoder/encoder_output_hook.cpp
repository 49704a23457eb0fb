/*
 * Filters compressed units by video id, emptiness and size, logs a sample of them, and passes the
 * rest unchanged to the output registry within the same call. Only the per-id log counters survive
 * between calls.
 */
#include "mediacore/encoder/encoder_output_hook.h"

#include "mediacore/outputs/h264/output_registry.h"
#include "mediacore/runtime/logger.h"

namespace {

constexpr int kVideoIds = 7;

uint32_t g_log_counter[kVideoIds] = {};

// Both conditions must hold: a slice of exactly 1500000 bytes still goes out, and so does a larger
// unit starting 00 00 00 01 65. The size test also guarantees five readable bytes.
bool is_large_slice(const uint8_t* data, int size) {
    static const uint8_t kSliceStart[5] = {0x00, 0x00, 0x00, 0x01, 0x21};
    if (size <= kOutputHookMaxSliceUnit) return false;
    for (int i = 0; i < 5; ++i)
        if (data[i] != kSliceStart[i]) return false;
    return true;
}

}  // namespace

void encoder_output_hook(int videoID, const uint8_t* data, int size, int width, int height,
                         const UnitClock* clock) {
    if (videoID < 0 || videoID >= kVideoIds) {
        LOG_I("encoder_output_hook: no output for video id %d", videoID);
        return;
    }
    if (!data || size <= 0) return;
    if (is_large_slice(data, size)) {
        LOG_I("h264 data len too long src_size:%d", size);
        return;
    }
    // The first unit logged for an id is its 300th; dropped units are not counted.
    if (++g_log_counter[videoID] >= kOutputHookLogEvery) {
        g_log_counter[videoID] = 0;
        // Shorter units are padded with 00 in the log.
        const uint8_t b[5] = {data[0], size > 1 ? data[1] : uint8_t(0),
                              size > 2 ? data[2] : uint8_t(0), size > 3 ? data[3] : uint8_t(0),
                              size > 4 ? data[4] : uint8_t(0)};
        LOG_I("encode h264 index:%d, len:%d, width:%d, height:%d, data:%02x %02x %02x %02x %02x",
              videoID, size, width, height, b[0], b[1], b[2], b[3], b[4]);
    }
    output_registry_write_video(OutputUnit{videoID, data, size, width, height, clock});
}

void encoder_output_reset_counters() {
    for (uint32_t& counter : g_log_counter)
        counter = 0;
}
