// The gated hand-over of the NDI|HX output to the NDI device test harness.
//
// The encoder output hook and the programme audio capture call `vaskolt_sdk_ndi_HX_Encode_vedio`
// and `vaskolt_sdk_ndi_HX_Encode_audio` for every unit and frame; they return at once, touching no
// memory and no lock, while the gate `ndi_tx_enabled` is down. Only the harness raises it; its
// send threads then drain the queues. Names keep the spelling the harness and logs use ("vedio").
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

extern SafeQueue<NdiHxQueueItem> ndi_send_vedio_safequeue;
extern SafeQueue<NdiHxQueueItem> ndi_send_audio_safequeue;
extern SafeQueue<NdiHxQueueItem> ndi_send_proxy_safequeue;

// Frees an item and its data (the drop function the harness sets).
void ndi_hx_queue_item_free(NdiHxQueueItem** item);

uint8_t ndi_tx_enabled();
void ndi_tx_set_enabled(uint8_t enabled);
// Reads the gate and lowers it (the one way to end the harness's wait).
uint8_t ndi_tx_enabled_test_and_clear();

void vaskolt_sdk_ndi_HX_Encode_vedio(const uint8_t* data, int size, int width, int height);
void vaskolt_sdk_ndi_HX_Encode_audio(const uint8_t* data, int size);
void vaskolt_sdk_ndi_HX_Encode_vedio_proxy(const uint8_t* data, int size, int width, int height);
