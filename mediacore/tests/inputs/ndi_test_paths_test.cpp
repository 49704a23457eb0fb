// The NDI reception paths nothing in the engine starts: the test search and play, the flag print
// and the received size of a receive object, the test frame queues and their threads, and the
// planar-to-interleaved helper.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mediacore/inputs/ndi/ndi_ptz_example.h"
#include "mediacore/inputs/ndi/ndi_rx_ctrl.h"
#include "mediacore/inputs/ndi/ndi_test_queues.h"
#include "mediacore/outputs/ndi/ndi_hx_gated_queues.h"
#include "mediacore/runtime/logger.h"
#include "mediacore/tests/support/ndi_source_folder.h"
#include "platform/ndi/ndi_lib.h"
#include "platform/ndi/ndi_sim.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wait_until;
using namespace std::chrono_literals;

// Counts what reaches the decode channels and the playback of each input.
struct Counts {
    // Held for each access to the two maps, because the sinks add to them while the test thread
    // polls through pushes() and pcm_blocks().
    std::mutex lock;
    // pushes is keyed by decode channel and pcm_blocks by input index.
    std::map<int, int> pushes, pcm_blocks;
};

// The lambdas keep a reference to counts, so counts must outlive the installed sinks; the fixture
// puts the default sinks back in TearDown, before counts_ is destroyed.
NdiInputSinks counting_sinks(Counts& counts) {
    NdiInputSinks s;
    // Each channel is reported as allocated, so frames can be counted at decode_push with no real
    // decoder behind it.
    s.decode_allocated = [](int) { return true; };
    s.decode_alloc = [](int, int, int, int, int) { return 0; };
    s.decode_push = [&counts](int c, const uint8_t*, int) {
        std::lock_guard<std::mutex> guard(counts.lock);
        ++counts.pushes[c];
    };
    s.decode_stop = [](int) {};
    s.record_push = [](int, const uint8_t*, int) {};
    s.play_push = [&counts](int index, const uint8_t*, int) {
        std::lock_guard<std::mutex> guard(counts.lock);
        ++counts.pcm_blocks[index];
    };
    return s;
}

class NdiTestPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        // The simulated network and the source list outlive a single test, so both are reset
        // before a test writes its own sources.
        ndi_sim::reset();
        ndi_sources_clear();
        root_.write("tmp/.keep", "");
        logger_instance().set_path(root_.path() + "/tmp/vaskolt.log");
        ndi_input_sinks() = counting_sinks(counts_);
    }
    void TearDown() override {
        // Both inputs are stopped while the counting sinks are still installed; only then are the
        // defaults put back.
        ndi_stop(0);
        ndi_stop(1);
        ndi_input_sinks() = ndi_input_sinks_default();
        logger_instance().set_path("");
        ndi_sim::reset();
    }
    int pushes(int channel) {
        // operator[] inserts a missing channel with 0, so even this read can change the map and
        // needs the lock. A channel that never got a frame reads as 0.
        std::lock_guard<std::mutex> guard(counts_.lock);
        return counts_.pushes[channel];
    }
    int pcm_blocks(int index) {
        std::lock_guard<std::mutex> guard(counts_.lock);
        return counts_.pcm_blocks[index];
    }

    testing_support::SandboxRoot root_;
    Counts counts_;
};

// Two sources are on the network but only "Desk 232" has 232 in its name, so the play must choose
// by name and not take whatever is there.
TEST_F(NdiTestPaths, SearchAndPlayReceivesTheFirstSourceNamed232OnInputZero) {
    const std::string tone = ndi_test::wav_bytes(ndi_test::stereo_tone(2, 440, 1000, 0, 0), 2);
    ndi_test::write_source(root_.path(), "studio", "Studio Cam", ndi_test::tiny_h264(30), tone);
    ndi_test::write_source(root_.path(), "desk", "Desk 232", ndi_test::tiny_h264(30), tone);
    testing::internal::CaptureStdout();
    const int played = ndi_test_search_and_play();
    // Reception goes on after the call has returned, so the test polls for up to 20 s until input
    // 0 has had both a video push and a sound block.
    ASSERT_TRUE(wait_until([&] { return pushes(0) > 0 && pcm_blocks(0) > 0; }, 20s));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(played, 1);
    EXPECT_NE(printed.find("g_ndi_sources_found num=2\n"), std::string::npos) << printed;
    // The index before the bracket is left out of the pattern, so the check holds wherever the
    // source stands in the list.
    EXPECT_NE(printed.find("].name=Studio Cam\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("test play:[Desk 232]\n"), std::string::npos) << printed;
    EXPECT_EQ(pushes(1), 0);
    // The once-a-second line names what the source sends.
    EXPECT_TRUE(wait_until(
        [&] {
            return root_.read("tmp/vaskolt.log").find("NDI ndi_rec_pull0 H264 fps:") !=
                   std::string::npos;
        },
        20s));
}

// The only source has no 232 in its name, so the call returns 0 where the test above gets 1.
TEST_F(NdiTestPaths, SearchAndPlayWithoutA232SourceReceivesNothing) {
    ndi_test::write_source(root_.path(), "studio", "Studio Cam", ndi_test::tiny_h264(30), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ndi_test_search_and_play(), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("test play:"), std::string::npos) << printed;
}

TEST_F(NdiTestPaths, FlagPrintAndReceivedSizeFollowTheReceiveObject) {
    ndi_test::write_source(root_.path(), "cam", "Cam", ndi_test::tiny_h264(30), "");
    ASSERT_EQ(ndi_find_source(1), 1u);
    ndi_rx_ctrl receiver(1);
    receiver.set_name("probe");
    receiver.set_callbacks(ndi_pull_decode_video, ndi_pull_decode_audio);
    // Both start at -1, so the zeros expected below can only come from received_size writing them.
    int width = -1, height = -1;
    receiver.received_size(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    ASSERT_EQ(receiver.connect_source("Cam"), 1);
    // The looked-up size is the yardstick, so the test fixes no picture size of its own. A width
    // left at 0 here would fail the comparison, as the wait below ends only at a width above 0.
    const ndi_found_source probed = [] {
        ndi_found_source r{};
        ndi_source_lookup("Cam", &r);
        return r;
    }();
    // The size may still be 0 when connect_source returns, so it is polled until a width shows up;
    // the same call fills in the height.
    ASSERT_TRUE(wait_until(
        [&] {
            receiver.received_size(&width, &height);
            return width > 0;
        },
        20s));
    EXPECT_EQ(width, probed.width);
    EXPECT_EQ(height, probed.height);
    testing::internal::CaptureStdout();
    // The flag is returned as well as printed after the given prefix: 1 while connected, 0 once
    // disconnect_source has returned.
    EXPECT_EQ(receiver.process_flag_print("test"), 1);
    receiver.disconnect_source();
    EXPECT_EQ(receiver.process_flag_print("test"), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("test g_ndi_rx_ctrl_process_flag=1\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("test g_ndi_rx_ctrl_process_flag=0\n"), std::string::npos) << printed;
}

TEST(NdiTestQueues, VideoTakesOnlyCompressedFramesAndBothRefuseBeyondTheLimit) {
    // The queues are shared between tests; a frame left over from another one would upset the
    // exact counts below.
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
    // H264 is a format the queue takes, so this refusal is due to the null, zero-length data
    // alone.
    EXPECT_FALSE(ndi_test_video_push(nullptr, 0, kNdiFourccH264));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("33333 g_callback_video_handle_onrecv src_size=8 format=" +
                           std::to_string(kNdiFourccH264)),
              std::string::npos)
        << printed;
    // Of the four pushes above two were taken; the UYVY frame and the empty one leave nothing in
    // the queue.
    EXPECT_EQ(ndi_test_video_waiting(), 2);

    testing::internal::CaptureStdout();
    // Take N as the limit. Audio starts empty and grows by N + 1 over N + 5 pushes; video already
    // holds 2 and grows by N - 1. Both end at N + 1, so a push still gets in at a count of N but
    // not at N + 1.
    for (uint32_t i = 0; i < kNdiTestQueueLimit + 5; ++i) {
        ndi_test_video_push(frame, sizeof frame, kNdiFourccH264);
        ndi_test_audio_push(frame, sizeof frame, kNdiFourccFltp);
    }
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
    // A failing ASSERT returns from the test at once; the destructor still empties and disables
    // the shared output queue on that path.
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
    EXPECT_FALSE(ndi_test_threads_start());
    EXPECT_TRUE(ndi_test_run_flag());
    // The gate down: the frames are taken and freed, the output keeps nothing.
    ndi_tx_set_enabled(0);
    ndi_test_video_push(frame, sizeof frame, kNdiFourccH264);
    ndi_test_audio_push(frame, sizeof frame, kNdiFourccFltp);
    EXPECT_TRUE(wait_until([] { return ndi_test_video_waiting() == 0; }));
    EXPECT_TRUE(wait_until([] { return ndi_test_audio_waiting() == 0; }));
    EXPECT_EQ(hx.ndi_send_vedio_safequeue.locked_size(), 0);
    // The gate up: each frame reaches the output as a 1920x1080 picture.
    ndi_tx_set_enabled(1);
    ndi_test_video_push(frame, sizeof frame, kNdiFourccH264);
    // The wait is on the output's count, not the test queue's: a frame that has left the test
    // queue may not have reached the output yet.
    EXPECT_TRUE(wait_until([&] { return hx.ndi_send_vedio_safequeue.locked_size() == 1; }));
    ndi_test_threads_stop();
    ndi_tx_set_enabled(0);
    // The capture is read after the stop, because the exit lines checked at the end are printed
    // only as the threads finish.
    const std::string printed = testing::internal::GetCapturedStdout();
    NdiHxQueueItem* item = hx.ndi_send_vedio_safequeue.pop_wait_for(1s);
    ASSERT_NE(item, nullptr);
    // The push carried no picture size, so 1920x1080 is filled in on the way to the output. The
    // size of 8 is the frame's length in bytes.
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
    std::vector<int16_t> planes(2048);
    for (int i = 0; i < 1024; ++i) {
        // Left values run from 0 to 1023 and right ones from -1 to -1024, so no value is in both
        // planes and swapped channels would show.
        planes[i] = static_cast<int16_t>(i);
        planes[1024 + i] = static_cast<int16_t>(-i - 1);
    }
    std::vector<int16_t> out(2048);
    ndi_planar_to_interleaved(reinterpret_cast<const uint8_t*>(planes.data()), out.data());
    // The ends and the middle are sampled: i = 511 must give out[1022] = 511 and out[1023] = -512.
    for (int i : {0, 1, 511, 1023}) {
        EXPECT_EQ(out[2 * i], i) << i;
        EXPECT_EQ(out[2 * i + 1], -i - 1) << i;
    }
}

}  // namespace

namespace {

// The PTZ receiver example on the in-process network: the third listed source is received and,
// when it takes PTZ commands, moved once its status changes.
TEST_F(NdiTestPaths, PtzExampleMovesTheThirdSourceWhenItTakesPtz) {
    struct Case {
        bool ptz;
        size_t commands;
    };
    for (const Case c : {Case{true, 2}, Case{false, 0}}) {
        SCOPED_TRACE(c.ptz ? "ptz" : "no ptz");
        // The recorded calls are read once per case; without a reset the second case would still
        // count the two commands of the first.
        ndi_sim::reset();
        for (const char* name : {"Cam A", "Cam B", "Cam C"}) {
            // The letter at index 4 keeps the folders apart: "Cam B" goes into "ptz-B".
            const std::string folder = std::string("ptz-") + name[4];
            ndi_test::write_source(root_.path(), folder, name, ndi_test::tiny_h264(3), "");
            if (c.ptz) root_.write("var/ndi/sources/" + folder + "/ptz", "");
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(ndi_ptz_receiver_example(2), 0);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("no_sources=3\n"), std::string::npos) << printed;
        const size_t at = printed.find("p_sources[2].name=");
        ASSERT_NE(at, std::string::npos) << printed;
        // The third name is read from the printed list, since the listing order decides which
        // source that is. The searched text is 18 characters long: found at 100 with the newline
        // at 123, it leaves 5 characters from 118, as in "Cam C".
        const std::string third = printed.substr(at + 18, printed.find('\n', at) - at - 18);
        std::vector<std::string> commands;
        for (const auto& record : ndi_sim::calls())
            if (record.function.rfind("NDIlib_recv_ptz_", 0) == 0) {
                EXPECT_EQ(record.source, third);
                commands.push_back(record.config);
            }
        EXPECT_EQ(commands.size(), c.commands);
        if (c.ptz) {
            // The order counts too: the pan and tilt command comes before the zoom.
            EXPECT_EQ(commands, (std::vector<std::string>{"pan=-0.1 tilt=0.5", "zoom=0"}));
            for (const char* line : {"This source supports PTZ functionality. Moving to preset #3.",
                                     "00 retf=1\n", "11 retf=1\n"})
                EXPECT_NE(printed.find(line), std::string::npos) << line;
        } else {
            EXPECT_EQ(printed.find("supports PTZ"), std::string::npos) << printed;
        }
    }
}

TEST_F(NdiTestPaths, PtzExampleWithoutTheLibrarySaysSo) {
    ndi_sim::set_library_missing(true);
    testing::internal::CaptureStdout();
    // EXPECT and not ASSERT, so that a failure still reaches the line that makes the library
    // available again.
    EXPECT_EQ(ndi_ptz_receiver_example(1), -1);
    const std::string printed = testing::internal::GetCapturedStdout();
    ndi_sim::set_library_missing(false);
    EXPECT_NE(printed.find("Cannot run NDI.\n"), std::string::npos) << printed;
}

}  // namespace
