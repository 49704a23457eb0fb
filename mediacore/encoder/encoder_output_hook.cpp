#include "mediacore/encoder/encoder_output_hook.h"

#include <atomic>

#include "mediacore/outputs/ndi/ndi_hx_gated_queues.h"
#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"
#include "mediacore/outputs/record/recorder.h"
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "mediacore/outputs/rtsp/rtsp_server.h"
#include "mediacore/runtime/logger.h"

namespace {

constexpr int kVideoIds = 7;

int record_push(int videoID, const uint8_t* data, int size, const UnitClock* clock) {
    return recorder::instance().push_video(videoID, data, size, clock);
}

const EncoderOutputCalls kEngineCalls = {
    record_push,   rtmp_pusher_push_video,    ndi_tx_enabled,       vaskolt_sdk_ndi_HX_Encode_vedio,
    ndi_tx_status, ndi_tx_push_video_clocked, rtsp_push_main_video,
};

std::atomic<const EncoderOutputCalls*> g_calls{&kEngineCalls};
uint32_t g_log_counter[kVideoIds] = {};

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
    if (++g_log_counter[videoID] >= kOutputHookLogEvery) {
        g_log_counter[videoID] = 0;
        const uint8_t b[5] = {data[0], size > 1 ? data[1] : uint8_t(0),
                              size > 2 ? data[2] : uint8_t(0), size > 3 ? data[3] : uint8_t(0),
                              size > 4 ? data[4] : uint8_t(0)};
        LOG_I("encode h264 index:%d, len:%d, width:%d, height:%d, data:%02x %02x %02x %02x %02x",
              videoID, size, width, height, b[0], b[1], b[2], b[3], b[4]);
    }
    const EncoderOutputCalls& call = *g_calls.load();
    call.record_push_video(videoID, data, size, clock);
    if (videoID != 0) return;
    call.rtmp_push_video(data, size, clock);
    if (call.ndi_enabled()) call.ndi_hx_encode_video(data, size, width, height);
    if (call.ndi_status())
        call.ndi_push_video(data, static_cast<uint32_t>(size), width, height, clock);
    call.rtsp_push_main_video(data, size, width, height);
}

void encoder_output_set_calls(const EncoderOutputCalls* calls) {
    g_calls.store(calls ? calls : &kEngineCalls);
}

void encoder_output_reset_counters() {
    for (uint32_t& counter : g_log_counter)
        counter = 0;
}
