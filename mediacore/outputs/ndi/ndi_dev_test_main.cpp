/*
 * Runs one encode-mode NDI device as a blocking test and supplies the callbacks that feed it. A
 * run prepares the queues, creates and starts the device, then raises the gate so that producers
 * begin to fill the queues. The registered consumers take the oldest item, copy it into the
 * request's buffer, add its description and free it. Lowering the gate ends the wait, and the
 * teardown disables the queues before it stops the device. Runs share one holder, one start time,
 * one gate and one set of queues, so two must not overlap.
 */
#include "mediacore/outputs/ndi/ndi_dev_test_main.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "mediacore/outputs/ndi/ndi_dev_profile.h"
#include "mediacore/outputs/ndi/ndi_hx_gated_queues.h"
#include "mediacore/outputs/ndi/ndi_key_unit.h"

namespace {

// Written at the start of a run and read by the consumers, hence atomic.
std::atomic<int64_t> g_test_start_ms{0};
std::once_flag g_first_call;
// Null until the first run; later runs reuse the same holder.
NDI_Dev_Ctrl* g_ctrl = nullptr;

// Whole milliseconds, rounded down: 2 s and 345678901 ns give 2345. Changes of the wall clock do
// not move it.
int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// The output's queues, in the order the harness sets them up and clears them.
SafeQueue<NdiHxQueueItem>* const kQueues[] = {&ndi_hx_queues().ndi_send_vedio_safequeue,
                                              &ndi_hx_queues().ndi_send_audio_safequeue,
                                              &ndi_hx_queues().ndi_send_proxy_safequeue};

// The oldest item of a queue, or null when it is empty or was disabled meanwhile.
NdiHxQueueItem* take(SafeQueue<NdiHxQueueItem>& queue) {
    // An empty queue is answered at once instead of blocking the caller. The queue can still be
    // emptied between this check and the pop, for instance by a producer that hits its bound; the
    // pop then waits.
    if (queue.size() == 0) return nullptr;
    return queue.pop_wait();
}

// Copies an item's bytes when they fit the request's buffer.
bool copy_data(NdiDevFrameRequest* request, const NdiHxQueueItem* item) {
    // All or nothing: a frame is never cut short. One of exactly data_capacity bytes still fits,
    // and data_size is written only after a copy.
    if (!request->data || item->size < 0 || item->size > request->data_capacity) {
        std::printf("ndi test consumer: frame of %d bytes dropped (buffer %d)\n", item->size,
                    request->data_capacity);
        std::fflush(stdout);
        return false;
    }
    std::memcpy(request->data, item->data, static_cast<size_t>(item->size));
    request->data_size = item->size;
    return true;
}

}  // namespace

NDI_Dev_Ctrl* ndi_test_ctrl() {
    return g_ctrl;
}

void NDI_Test_Get_Stream_Info(NdiDevEncodeParams* params) {
    say("NDI_Test_Get_Stream_Info NDI_TEST_EXAMPLES_H264_H");
    params->format = 14;
    params->width = 1280;
    params->height = 720;
    params->fps = 60.0;
    params->high_bandwidth = 1;
    params->clock_video = 1;
    params->clock_audio = 1;
    params->send_metadata = 0;
}

// Returns 1 with a frame, 0 when there is none or it did not fit. The popped item belongs to the
// consumer, so it is freed in both cases.
int ndi_test_video_consumer(NdiDevFrameRequest* request) {
    NdiHxQueueItem* item = take(ndi_hx_queues().ndi_send_vedio_safequeue);
    if (!item) return 0;
    const bool copied = copy_data(request, item);
    // Judged from the bytes rather than read from item->key, so it must happen before the item is
    // freed.
    const bool key = ndi_hx_send_key_flag(item->data, static_cast<size_t>(item->size));
    request->key = key ? 1 : 0;
    request->extra_size = 0;  // the parameter sets travel inside the units
    request->width = item->width;
    request->height = item->height;
    request->fps = item->frame_rate;
    // Milliseconds since the run began, taken when the item leaves the queue, so waiting time is
    // included: start 5000, taken at 5040, gives 40.
    request->dts = monotonic_ms() - g_test_start_ms.load();
    request->pts = monotonic_ms() - g_test_start_ms.load();
    ndi_hx_queue_item_free(&item);
    return copied ? 1 : 0;
}

int ndi_test_audio_consumer(NdiDevFrameRequest* request) {
    NdiHxQueueItem* item = take(ndi_hx_queues().ndi_send_audio_safequeue);
    if (!item) return 0;
    const bool copied = copy_data(request, item);
    // The AAC setup bytes for 48 kHz stereo; a buffer too small for both leaves the extra fields
    // untouched.
    if (request->extra && request->extra_capacity >= 2) {
        request->extra[0] = 0x11;
        request->extra[1] = 0x90;
        request->extra_size = 2;
    }
    request->sample_rate = static_cast<int32_t>(item->sample_rate);
    ndi_hx_queue_item_free(&item);
    return copied ? 1 : 0;
}

int ndi_test_proxy_consumer(NdiDevFrameRequest* request) {
    NdiHxQueueItem* item = take(ndi_hx_queues().ndi_send_proxy_safequeue);
    if (!item) return 0;
    const bool copied = copy_data(request, item);
    // Uses the flag stored at hand-over.
    request->key = item->key;
    request->width = item->width;
    request->height = item->height;
    request->dts = monotonic_ms() - g_test_start_ms.load();
    request->pts = monotonic_ms() - g_test_start_ms.load();
    ndi_hx_queue_item_free(&item);
    return copied ? 1 : 0;
}

int NDI_Test_Main(const char* source_name) {
    // The drop function has to be in place before the first clear below.
    std::call_once(g_first_call, [] {
        for (auto* queue : kQueues)
            queue->set_drop(ndi_hx_queue_item_free);
        g_ctrl = new NDI_Dev_Ctrl();
    });
    g_test_start_ms = monotonic_ms();
    for (auto* queue : kQueues) {
        // A previous run left the queues disabled; what they still hold is dropped before the gate
        // opens.
        queue->set_enabled(true);
        queue->clear();
    }
    g_ctrl->profile_path = kNdiProfilePath;
    say("NDI NDI_TEST_EXAMPLES_H264_H...");
    NdiDevEncodeParams params{};
    std::snprintf(params.source_name, sizeof params.source_name, "%.127s",
                  source_name ? source_name : "");
    NDI_Test_Get_Stream_Info(&params);
    // The audio fields are set here, since the stream info call leaves them alone. 1024 samples at
    // 48000 Hz make about 21.3 ms a frame.
    params.sample_rate = 48000;
    params.channels = 2;
    params.samples = 1024;
    params.video_callback = ndi_test_video_consumer;
    params.audio_callback = ndi_test_audio_consumer;
    say("Main0 init done");
    int result = -1;
    // Start is tried only after a successful create. On failure the result stays -1 and the same
    // teardown runs.
    if (NDI_Dev_Create(g_ctrl, kNdiDevModeEncode, &params, nullptr) == 1 &&
        NDI_Dev_Start(g_ctrl, 0, nullptr) == 1) {
        result = 1;
        // Raised only once the device runs, so nothing piles up before there is a consumer.
        ndi_tx_set_enabled(1);
        say("Main NDI_Dev_Stop working");
        // The gate is polled, so a stop may be noticed up to a second late.
        while (ndi_tx_enabled()) {
            timespec second{1, 0};
            nanosleep(&second, nullptr);
        }
    }
    // Wakes the consumers that wait in pop_wait before their threads are joined.
    ndi_tx_set_enabled(0);
    for (auto* queue : kQueues)
        queue->set_enabled(false);
    NDI_Dev_Stop(g_ctrl);
    say("Main NDI_Dev_Stop exit");
    timespec second{1, 0};
    nanosleep(&second, nullptr);
    NDI_Dev_Destroy(g_ctrl);
    say("Main NDI_Dev_Destroy exit");
    for (auto* queue : kQueues) {
        queue->set_enabled(false);
        queue->clear();
    }
    return result;
}
