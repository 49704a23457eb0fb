/*
 * Keeps copies of received frames in two process-wide queues and drains them on test threads. A
 * push copies the caller's bytes into a frame that the queue then owns; a thread pops it, passes
 * video on while the NDI|HX side is enabled, and frees it. The threads loop while g_run is set,
 * and g_threads_lock keeps starting and joining them apart.
 */
#include "mediacore/inputs/ndi/ndi_test_queues.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "mediacore/outputs/ndi/ndi_hx_gated_queues.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/safe_queue.h"
#include "platform/ndi/ndi_lib.h"
#include "platform/thread_start.h"

namespace {

constexpr int kTestPictureWidth = 1920;
constexpr int kTestPictureHeight = 1080;
constexpr int kPlaneSamples = 1024;
// The longest wait on an empty queue before a thread looks at g_run again, so a stop needs no
// wake-up.
constexpr auto kPollPeriod = std::chrono::milliseconds(10);

// Accepts the null frame of a pop that timed out. The bytes come from malloc and the frame from
// new, so each is released by its own counterpart.
void free_frame(NdiTestFrame** frame) {
    if (!frame || !*frame) return;
    std::free((*frame)->data);
    delete *frame;
    *frame = nullptr;
}

struct TestQueues {
    TestQueues() {
        for (SafeQueue<NdiTestFrame>* q : {&video, &audio}) {
            q->set_drop(free_frame);
            q->set_enabled(true);
        }
    }
    ~TestQueues() {
        video.clear();
        audio.clear();
    }
    SafeQueue<NdiTestFrame> video;
    SafeQueue<NdiTestFrame> audio;
};

TestQueues& queues() {
    static TestQueues q;
    return q;
}

std::atomic<bool> g_run{false};
std::mutex g_threads_lock;
std::vector<std::thread> g_threads;

bool push_copy(SafeQueue<NdiTestFrame>& queue, const uint8_t* data, int size, uint32_t format) {
    if (!data || size <= 0) return false;
    auto* frame = new NdiTestFrame{static_cast<uint8_t*>(std::malloc(size_t(size))), size, format};
    if (!frame->data) {
        free_frame(&frame);
        return false;
    }
    std::memcpy(frame->data, data, size_t(size));
    // The queue owns the frame only once it is accepted; a refused one is freed here. The limit
    // passed is 99 + 1 = 100, so a frame still goes in while 99 wait.
    if (queue.push_below(frame, kNdiTestQueueLimit + 1)) return true;
    free_frame(&frame);
    return false;
}

void video_thread(int index) {
    console_print("task_mThread_ndi_video_%d start\n", index);
    while (g_run) {
        NdiTestFrame* frame = queues().video.pop_wait_for(kPollPeriod);
        if (frame && ndi_tx_enabled())
            vaskolt_sdk_ndi_HX_Encode_vedio(frame->data, frame->size, kTestPictureWidth,
                                            kTestPictureHeight);
        free_frame(&frame);
    }
    console_print("task_mThread_ndi_video_%d exit\n", index);
}

void audio_thread(int index) {
    console_print("task_mThread_ndi_audio_%d start\n", index);
    while (g_run) {
        NdiTestFrame* frame = queues().audio.pop_wait_for(kPollPeriod);
        free_frame(&frame);
    }
    console_print("task_mThread_ndi_audio_%d exit\n", index);
}

}  // namespace

bool ndi_test_video_push(const uint8_t* data, int size, uint32_t format) {
    console_print("33333 g_callback_video_handle_onrecv src_size=%d format=%d\n", size,
                  static_cast<int>(format));
    if (format != kNdiFourccH264 && format != kNdiFourccHevc) return false;
    return push_copy(queues().video, data, size, format);
}

bool ndi_test_audio_push(const uint8_t* data, int size, uint32_t format) {
    console_print("33333 g_callback_audio_handle_onrecv src_size=%d format=%d\n", size,
                  static_cast<int>(format));
    return push_copy(queues().audio, data, size, format);
}

void ndi_test_queues_flush() {
    queues().video.clear();
    queues().audio.clear();
}

int ndi_test_video_waiting() {
    return queues().video.locked_size();
}

int ndi_test_audio_waiting() {
    return queues().audio.locked_size();
}

bool ndi_test_run_flag() {
    return g_run;
}

// Clearing the flag alone lets the threads exit but leaves them in g_threads, so a new start is
// refused until ndi_test_threads_stop has joined them.
void ndi_test_set_run_flag(bool run) {
    g_run = run;
}

bool ndi_test_threads_start() {
    std::lock_guard<std::mutex> lock(g_threads_lock);
    if (!g_threads.empty()) return false;
    queues();  // made before any thread uses them
    g_run = true;
    for (int i = 0; i < 2; ++i) {
        std::thread video = host::thread_start(video_thread, i);
        // Joining a thread that is not joinable throws, so one that failed to start is not kept.
        if (video.joinable()) g_threads.push_back(std::move(video));
        std::thread audio = host::thread_start(audio_thread, i);
        if (audio.joinable()) g_threads.push_back(std::move(audio));
    }
    return true;
}

void ndi_test_threads_stop() {
    std::lock_guard<std::mutex> lock(g_threads_lock);
    g_run = false;
    for (std::thread& t : g_threads)
        t.join();
    g_threads.clear();
}

// Reads 4096 bytes and writes 2048 samples. For i = 1 the left sample is at byte 2 and the right
// at 2048 + 2 = 2050; they land in interleaved[2] and interleaved[3]. The memcpy calls allow
// planes that are not aligned for int16_t.
void ndi_planar_to_interleaved(const uint8_t* planes, int16_t* interleaved) {
    constexpr size_t kPlaneBytes = kPlaneSamples * sizeof(int16_t);
    for (int i = 0; i < kPlaneSamples; ++i) {
        int16_t left, right;
        std::memcpy(&left, planes + i * sizeof(int16_t), sizeof left);
        std::memcpy(&right, planes + kPlaneBytes + i * sizeof(int16_t), sizeof right);
        interleaved[2 * i] = left;
        interleaved[2 * i + 1] = right;
    }
}
