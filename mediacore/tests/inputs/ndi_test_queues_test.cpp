// The NDI test frame queues and their threads, and the planar-to-interleaved helper (nothing in
// the engine starts them).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "mediacore/inputs/ndi/ndi_test_queues.h"
#include "mediacore/outputs/ndi/ndi_hx_gated_queues.h"
#include "platform/ndi/ndi_lib.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wait_until;
using namespace std::chrono_literals;

TEST(NdiTestQueues, VideoTakesOnlyCompressedFramesAndBothRefuseBeyondTheLimit) {
    // Start from empty queues: they are not owned by the test, and the counts checked below are
    // exact.
    ndi_test_queues_flush();
    const uint8_t frame[8] = {0, 0, 0, 1, 0x65, 1, 2, 3};
    testing::internal::CaptureStdout();
    struct Case {
        uint32_t format;
        bool taken;
    };
    for (const Case c : {Case{kNdiFourccH264, true}, Case{kNdiFourccHevc, true},
                         Case{ndi_fourcc('U', 'Y', 'V', 'Y'), false}})
        EXPECT_EQ(ndi_test_video_push(frame, sizeof frame, c.format), c.taken) << c.format;
    // Missing data is refused even under an accepted format, so the format check is not the only
    // one a push has to pass.
    EXPECT_FALSE(ndi_test_video_push(nullptr, 0, kNdiFourccH264));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("33333 g_callback_video_handle_onrecv src_size=8 format=" +
                           std::to_string(kNdiFourccH264)),
              std::string::npos)
        << printed;
    // Only the H264 and HEVC frames are waiting; a refused push does not raise the count.
    EXPECT_EQ(ndi_test_video_waiting(), 2);

    testing::internal::CaptureStdout();
    // Five pushes more than the limit make sure the queues fill up. With a limit of N the count
    // stops at N + 1: video gets there from the 2 frames already waiting, audio from none.
    for (uint32_t i = 0; i < kNdiTestQueueLimit + 5; ++i) {
        ndi_test_video_push(frame, sizeof frame, kNdiFourccH264);
        ndi_test_audio_push(frame, sizeof frame, kNdiFourccFltp);
    }
    // The text is dropped; the capture only keeps the lines printed by the pushes out of the
    // test's output.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ndi_test_video_waiting(), int(kNdiTestQueueLimit) + 1);
    EXPECT_EQ(ndi_test_audio_waiting(), int(kNdiTestQueueLimit) + 1);
    ndi_test_queues_flush();
    EXPECT_EQ(ndi_test_video_waiting(), 0);
    EXPECT_EQ(ndi_test_audio_waiting(), 0);
}

TEST(NdiTestQueues, ThreadsHandVideoToTheGatedOutputOnlyWhileItIsOnAndEndAtTheRunFlag) {
    ndi_test_queues_flush();
    // The output's video queue as the NDI device harness sets it up.
    NdiHxQueues& hx = ndi_hx_queues();
    hx.ndi_send_vedio_safequeue.set_drop(ndi_hx_queue_item_free);
    hx.ndi_send_vedio_safequeue.set_enabled(true);
    // Works as a scope guard: the output queue outlives this test, so it is emptied and switched
    // off on each way out, a failed ASSERT included.
    struct Restore {
        NdiHxQueues& hx;
        ~Restore() {
            hx.ndi_send_vedio_safequeue.clear();
            hx.ndi_send_vedio_safequeue.set_enabled(false);
        }
    } restore{hx};
    const uint8_t frame[8] = {0, 0, 0, 1, 0x65, 1, 2, 3};
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ndi_test_threads_start());
    // A second start while the threads run is refused with false, and the run flag stays up.
    EXPECT_FALSE(ndi_test_threads_start());
    EXPECT_TRUE(ndi_test_run_flag());
    // The gate down: the frames are taken and freed, the output keeps nothing.
    ndi_tx_set_enabled(0);
    ndi_test_video_push(frame, sizeof frame, kNdiFourccH264);
    ndi_test_audio_push(frame, sizeof frame, kNdiFourccFltp);
    // The queues are emptied on the worker threads, hence the polling. With the gate down, a
    // drained test queue is the sign that a frame was taken.
    EXPECT_TRUE(wait_until([] { return ndi_test_video_waiting() == 0; }));
    EXPECT_TRUE(wait_until([] { return ndi_test_audio_waiting() == 0; }));
    EXPECT_EQ(hx.ndi_send_vedio_safequeue.locked_size(), 0);
    // The gate up: each frame reaches the output as a 1920x1080 picture.
    ndi_tx_set_enabled(1);
    ndi_test_video_push(frame, sizeof frame, kNdiFourccH264);
    // This must hold before the threads are stopped, or the frame might never be handed on.
    EXPECT_TRUE(wait_until([&] { return hx.ndi_send_vedio_safequeue.locked_size() == 1; }));
    ndi_test_threads_stop();
    ndi_tx_set_enabled(0);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Waits at most 1 s. The item popped is the test's to free, which it does below by passing the
    // pointer's address.
    NdiHxQueueItem* item = hx.ndi_send_vedio_safequeue.pop_wait_for(1s);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->width, 1920);
    EXPECT_EQ(item->height, 1080);
    EXPECT_EQ(item->size, 8);
    ndi_hx_queue_item_free(&item);
    EXPECT_FALSE(ndi_test_run_flag());
    for (const char* line : {"task_mThread_ndi_video_0 start", "task_mThread_ndi_video_1 start",
                             "task_mThread_ndi_audio_0 start", "task_mThread_ndi_audio_1 start",
                             "task_mThread_ndi_video_0 exit", "task_mThread_ndi_video_1 exit",
                             "task_mThread_ndi_audio_0 exit", "task_mThread_ndi_audio_1 exit"})
        EXPECT_NE(printed.find(line), std::string::npos) << line;
}

TEST(NdiPlanarToInterleaved, LeftPlaneThenRightPlaneBecomeFrames) {
    // The helper is given no length, so both buffers must hold its full block: 1024 left samples
    // and 1024 right ones, 2048 in all.
    std::vector<int16_t> planes(2048);
    for (int i = 0; i < 1024; ++i) {
        planes[i] = static_cast<int16_t>(i);
        // The -1 keeps the right plane below zero even at i = 0, where a plain -i would equal the
        // left sample.
        planes[1024 + i] = static_cast<int16_t>(-i - 1);
    }
    std::vector<int16_t> out(2048);
    ndi_planar_to_interleaved(reinterpret_cast<const uint8_t*>(planes.data()), out.data());
    // Frame i sits at out[2 * i] and out[2 * i + 1]; the last, 1023, fills out[2046] with 1023 and
    // out[2047] with -1024.
    for (int i : {0, 1, 511, 1023}) {
        EXPECT_EQ(out[2 * i], i) << i;
        EXPECT_EQ(out[2 * i + 1], -i - 1) << i;
    }
}

}  // namespace
