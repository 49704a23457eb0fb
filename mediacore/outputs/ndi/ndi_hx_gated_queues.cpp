/*
 * Copies encoded frames from the producers into bounded queues that a consumer drains at its own
 * pace. A hand-over first checks the gate, then the input, then the queue's bound; only then does
 * it allocate a copy, describe it and push it. A frame that fails a step is dropped without an
 * error to the caller. The gate is one process-wide atomic flag, which the harness also polls to
 * learn when to end.
 */
#include "mediacore/outputs/ndi/ndi_hx_gated_queues.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mediacore/outputs/ndi/ndi_key_unit.h"

namespace {

std::atomic<uint8_t> g_enabled{0};

// Bounds in items: 250 units at 60 per second are about 4.2 s of video, 47 AAC frames of 1024
// samples at 48 kHz about 1 s of sound.
constexpr int kVideoBound = 250;
constexpr int kAudioBound = 47;

// The copy lets the caller reuse its buffer at once. Size must be positive, which the callers
// check; null means no memory, with nothing left allocated.
NdiHxQueueItem* make_item(const uint8_t* data, int size) {
    auto* item = new (std::nothrow) NdiHxQueueItem;
    if (!item) return nullptr;
    item->data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (!item->data) {
        delete item;
        return nullptr;
    }
    std::memcpy(item->data, data, static_cast<size_t>(size));
    item->size = size;
    return item;
}

// Refuses the frame and empties a queue that its consumer does not keep up with.
bool over_bound(SafeQueue<NdiHxQueueItem>& queue, int bound, const char* message) {
    // With 250 units waiting, the next one is refused and the 250 are dropped too; the one after
    // that enters an empty queue.
    if (queue.size() < bound) return false;
    std::printf("%s\n", message);
    std::fflush(stdout);
    queue.clear();
    return true;
}

void hand_over_video(SafeQueue<NdiHxQueueItem>& queue, const char* message, const uint8_t* data,
                     int size, int width, int height, uint8_t frame_rate) {
    // Tested first, so a lowered gate costs one atomic read.
    if (!g_enabled.load()) return;
    if (!data || size <= 0) return;
    if (over_bound(queue, kVideoBound, message)) return;
    NdiHxQueueItem* item = make_item(data, size);
    if (!item) return;
    item->kind = 0;
    item->key = ndi_hx_is_key_unit(data, static_cast<size_t>(size)) ? 1 : 0;
    // Stored in 16 bits, so dimensions must lie within 0 to 65535.
    item->width = static_cast<uint16_t>(width);
    item->height = static_cast<uint16_t>(height);
    item->frame_rate = frame_rate;
    // From here the queue owns the item, and a consumer may free it at any moment.
    queue.push(item);
}

}  // namespace

// Takes the pointer's address so that it can null it, which makes a second call on the same
// variable harmless.
void ndi_hx_queue_item_free(NdiHxQueueItem** item) {
    if (!item || !*item) return;
    std::free((*item)->data);
    delete *item;
    *item = nullptr;
}

NdiHxQueues& ndi_hx_queues() {
    static NdiHxQueues* queues = new NdiHxQueues;  // never destroyed: send threads may outlive main
    return *queues;
}

uint8_t ndi_tx_enabled() {
    return g_enabled.load();
}

void ndi_tx_set_enabled(uint8_t enabled) {
    g_enabled = enabled;
}

// Read and lowered in one atomic step, so of several callers only one sees the raised gate.
uint8_t ndi_tx_enabled_test_and_clear() {
    return g_enabled.exchange(0);
}

void ndi_hx_encode_video(NdiHxQueues& queues, const uint8_t* data, int size, int width,
                         int height) {
    // The rate is fixed at 60 here, and the video consumer reports it as fps.
    hand_over_video(queues.ndi_send_vedio_safequeue,
                    "vaskolt_sdk_ndi_HX_Encode_vedio ndi_send_vedio_safequeue.size()>=250", data,
                    size, width, height, 60);
}

void ndi_hx_encode_proxy(NdiHxQueues& queues, const uint8_t* data, int size, int width,
                         int height) {
    hand_over_video(queues.ndi_send_proxy_safequeue,
                    "vaskolt_sdk_ndi_HX_Encode_vedio_proxy ndi_send_proxy_safequeue.size()>=250",
                    data, size, width, height, 0);
}

void ndi_hx_encode_audio(NdiHxQueues& queues, const uint8_t* data, int size) {
    if (!g_enabled.load()) return;
    if (!data || size <= 0) return;
    if (over_bound(queues.ndi_send_audio_safequeue, kAudioBound,
                   "vaskolt_sdk_ndi_HX_Encode_audio ndi_send_audio_safequeue.size()>=47"))
        return;
    NdiHxQueueItem* item = make_item(data, size);
    if (!item) return;
    // Key, dimensions and frame rate keep their zero defaults for sound.
    item->kind = 1;
    item->sample_rate = 48000;
    queues.ndi_send_audio_safequeue.push(item);
}

void vaskolt_sdk_ndi_HX_Encode_vedio(const uint8_t* data, int size, int width, int height) {
    ndi_hx_encode_video(ndi_hx_queues(), data, size, width, height);
}

void vaskolt_sdk_ndi_HX_Encode_vedio_proxy(const uint8_t* data, int size, int width, int height) {
    ndi_hx_encode_proxy(ndi_hx_queues(), data, size, width, height);
}

void vaskolt_sdk_ndi_HX_Encode_audio(const uint8_t* data, int size) {
    ndi_hx_encode_audio(ndi_hx_queues(), data, size);
}
