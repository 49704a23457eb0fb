// The gated hand-over of the NDI|HX output to the NDI device test harness.
//
// The output "ndi_hx" hands every programme unit and frame to its queues (`ndi_hx_encode_video`,
// `ndi_hx_encode_audio`); they return at once, touching no memory and no lock, while the gate
// `ndi_tx_enabled` is down. Only the harness raises it; its send threads then drain the queues.
// The queues are the output's context: one set per process, since one harness drains them. Names
// keep the spelling the harness and logs use ("vedio").
#pragma once

#include <cstdint>

#include "mediacore/runtime/safe_queue.h"

struct NdiHxQueueItem {
    uint8_t* data = nullptr;  // heap copy of the frame
    uint32_t kind = 0;        // 0 video, 1 audio
    int32_t size = 0;
    uint8_t key = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t frame_rate = 0;
    uint32_t sample_rate = 0;
};

// The queues of the hand-over, drained by the harness.
struct NdiHxQueues {
    SafeQueue<NdiHxQueueItem> ndi_send_vedio_safequeue;  // the programme
    SafeQueue<NdiHxQueueItem> ndi_send_audio_safequeue;
    // A small copy of the programme (no caller in the engine).
    SafeQueue<NdiHxQueueItem> ndi_send_proxy_safequeue;
};
// The one set: the harness's and the output's.
NdiHxQueues& ndi_hx_queues();

// Frees an item and its data (the drop function the harness sets).
void ndi_hx_queue_item_free(NdiHxQueueItem** item);

uint8_t ndi_tx_enabled();
void ndi_tx_set_enabled(uint8_t enabled);
// Reads the gate and lowers it (the one way to end the harness's wait).
uint8_t ndi_tx_enabled_test_and_clear();

void ndi_hx_encode_video(NdiHxQueues& queues, const uint8_t* data, int size, int width, int height);
void ndi_hx_encode_audio(NdiHxQueues& queues, const uint8_t* data, int size);
void ndi_hx_encode_proxy(NdiHxQueues& queues, const uint8_t* data, int size, int width, int height);
// The same into the one set, under the names the harness uses.
void vaskolt_sdk_ndi_HX_Encode_vedio(const uint8_t* data, int size, int width, int height);
void vaskolt_sdk_ndi_HX_Encode_audio(const uint8_t* data, int size);
void vaskolt_sdk_ndi_HX_Encode_vedio_proxy(const uint8_t* data, int size, int width, int height);
