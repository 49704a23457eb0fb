/*
 * Runs the camera capture against a text file at /dev/video2 that describes a camera, with extra
 * lines for the faults a test wants, and runs the single-frame read against a replaced ioctl. The
 * capture tests create a device, wait until the frame callback has raised a global counter or the
 * device reports that it stopped, and then destroy the device. The counters are shared by the
 * tests, so they go back to zero before use. Key frame detection is checked apart, on short byte
 * arrays.
 */
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "mediacore/inputs/uvc/uvc_video_dev.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"
#include "platform/v4l2/v4l2_ops.h"

namespace {

using testing_support::SandboxRoot;
using testing_support::wait_until;

// Atomic because the capture thread raises the counters while the test thread polls them.
std::atomic<int> g_frames{0};
std::atomic<int> g_empty_frames{0};
void count_frame(const uint8_t*, int length, const uvc_video_mode*) {
    ++g_frames;
    if (length <= 0) ++g_empty_frames;
}

// Three access units: AUD+SPS+PPS+IDR, P, P.
std::string camera_units() {
    // The low five bits of the byte after a start code give the NAL type: 0x67 is 7 (SPS), 0x65 is
    // 5 (IDR) and 0x41 is 1. The zero ending the second row joins the 0, 0, 1 of the third into
    // one four-byte start code.
    const uint8_t bytes[] = {0, 0, 0, 1,    9,    0xF0, 0, 0, 0, 1, 0x67, 0x64, 0, 0x1F,
                             0, 0, 0, 1,    0x68, 3,    0, 0, 0, 1, 0x65, 0x88, 7, 0,
                             0, 0, 1, 0x41, 0x9A, 8,    0, 0, 0, 1, 0x41, 0x9A, 9};
    // The size is passed because the data begins with a zero byte, where a plain C string would
    // end.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

struct UvcVideoDev : ::testing::Test {
    SandboxRoot root;
    uvc_camera_slot slot;
    uvc_video_mode mode;
    void SetUp() override {
        g_frames = 0;
        g_empty_frames = 0;
        root.write("/dev/cam.h264", camera_units());
        slot.number = 2;
        snprintf(slot.path, sizeof slot.path, "/dev/video2");
        mode.fourcc = uvc_fourcc("H264");
        mode.width = 1280;
        mode.height = 720;
        mode.fps = 30;
    }
    // The faults follow the h264 line, so they must be whole lines ending in a newline. Writing
    // again replaces the description, which lets a test loop over several faults.
    void camera(const std::string& faults) {
        root.write("/dev/video2",
                   "card Test Cam\nmode H264 1280x720 1/30\nh264 cam.h264\n" + faults);
    }
};

TEST_F(UvcVideoDev, CapturesFramesAndStopsOnDestroy) {
    camera("empty-every 3\n");
    videoDev* dev = uvc_capture_create(slot, mode, count_frame);
    ASSERT_NE(dev, nullptr);
    ASSERT_TRUE(wait_until([&] { return g_frames >= 10; }, std::chrono::seconds(20)));
    EXPECT_EQ(g_empty_frames, 0);  // buffers with 0 bytes used never reach the callback
    EXPECT_FALSE(dev->stopped);
    uvc_capture_destroy(dev);
}

TEST_F(UvcVideoDev, RateAsksForTheTruncatedFrameRate) {
    camera("");
    // 29.97 is cut to 29, so the driver is asked for 1/29 of a second; rounding would have given
    // 1/30.
    mode.fps = 29.97f;
    videoDev* dev = uvc_capture_create(slot, mode, count_frame);
    ASSERT_NE(dev, nullptr);
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Asks the open device itself, so the check covers what the driver was given and not just the
    // mode held in memory.
    ASSERT_EQ(v4l2_ops().ioctl(dev->fd, VIDIOC_G_PARM, &parm), 0);
    EXPECT_EQ(parm.parm.capture.timeperframe.numerator, 1u);
    EXPECT_EQ(parm.parm.capture.timeperframe.denominator, 29u);
    uvc_capture_destroy(dev);
}

TEST_F(UvcVideoDev, SetUpFailuresCloseAndUnmap) {
    struct Case {
        const char* faults;
        int result;
        const char* message;
    } cases[] = {
        {"grant 2\n", kUvcSetupFailed, "==init_input_video_dev,VIDIOC_QBUF\n"},
        {"adjust 1920x1088\n", kUvcSetupRefused, ""},
    };
    for (const Case& c : cases) {
        camera(c.faults);
        videoDev dev;
        dev.slot = slot;
        dev.mode = mode;
        // Open and set-up are called one by one because uvc_capture_create reports a failure of
        // either as null and hides the result code.
        ASSERT_EQ(open_input_video_dev(&dev), kUvcOpenOk);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(init_input_video_dev(&dev), c.result) << c.faults;
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(dev.buffers, nullptr) << c.faults;  // unmapped and freed
        v4l2_ops().close(dev.fd);
        dev.fd = -1;
        // The same fault again through the full path: create must give up and return null.
        EXPECT_EQ(uvc_capture_create(slot, mode, count_frame), nullptr) << c.faults;
    }
}

TEST_F(UvcVideoDev, OpenResults) {
    videoDev dev;
    dev.slot = slot;
    // SetUp writes cam.h264 but no /dev/video2, so there is nothing to stat yet.
    EXPECT_EQ(open_input_video_dev(&dev), kUvcCannotStat);
    root.write("/dev/video2", "not a camera description\n");
    EXPECT_EQ(open_input_video_dev(&dev), kUvcNoDevice);
}

TEST_F(UvcVideoDev, AStallEndsTheThreadWithReasonOne) {
    camera("stall-after 3\n");
    videoDev* dev = uvc_capture_create(slot, mode, count_frame);
    ASSERT_NE(dev, nullptr);
    // The reason and the frame count are final only after the thread has ended, so the test waits
    // for stopped before it compares them.
    ASSERT_TRUE(wait_until([&] { return dev->stopped.load(); }, std::chrono::seconds(20)));
    EXPECT_EQ(dev->stop_reason, kUvcSelectTimeout);
    EXPECT_EQ(g_frames, 3);
    EXPECT_TRUE(dev->running);  // left to the owner, who destroys it
    uvc_capture_destroy(dev);
}

TEST_F(UvcVideoDev, UnpluggedCameraEndsTheThread) {
    camera("");
    videoDev* dev = uvc_capture_create(slot, mode, count_frame);
    ASSERT_NE(dev, nullptr);
    ASSERT_TRUE(wait_until([&] { return g_frames >= 2; }, std::chrono::seconds(20)));
    // Takes the device file away while the thread is capturing; the two frames before it show that
    // capture had started.
    std::remove(host::device_path("/dev/video2").c_str());
    ASSERT_TRUE(wait_until([&] { return dev->stopped.load(); }, std::chrono::seconds(20)));
    // Either reason is right, depending on whether the thread meets the loss while waiting for a
    // buffer or while reading one.
    EXPECT_TRUE(dev->stop_reason == kUvcSelectFailed || dev->stop_reason == kUvcReadFailed);
    uvc_capture_destroy(dev);
}

// A driver answering a buffer index the device never asked for.
int g_dq_index = 0;
uint32_t g_dq_bytes = 0;
int g_qbuf_calls = 0;
// Answers VIDIOC_DQBUF with the index and size the test has set, and counts the buffers handed
// back by VIDIOC_QBUF. Other requests succeed without doing anything.
int scripted_ioctl(int, unsigned long request, void* arg) {
    if (request == VIDIOC_DQBUF) {
        auto* b = static_cast<v4l2_buffer*>(arg);
        b->index = uint32_t(g_dq_index);
        b->bytesused = g_dq_bytes;
        return 0;
    }
    if (request == VIDIOC_QBUF) ++g_qbuf_calls;
    return 0;
}

TEST(UvcReadFrame, BufferIndexAndEmptyBuffers) {
    // Copies the system table and swaps ioctl alone. The table is a local, so the previous one has
    // to be installed again before the test returns.
    V4l2Ops ops = v4l2_system_ops();
    ops.ioctl = scripted_ioctl;
    const V4l2Ops* previous = v4l2_ops_install(&ops);
    std::vector<uint8_t> memory(3 * 64, 0);
    // Three 64-byte slices of one vector take the place of mapped driver buffers, so valid indexes
    // run from 0 to 2.
    v4lBuf buffers[3] = {{&memory[0], 64}, {&memory[64], 64}, {&memory[128], 64}};
    videoDev dev;
    dev.fd = 5;
    dev.buf_type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    dev.buffers = buffers;
    dev.buffer_count = 3;
    dev.callback = count_frame;
    g_frames = 0;
    struct Case {
        int index;
        uint32_t bytes;
        int result, frames, counted, requeued;
    } cases[] = {
        {3, 10, 0, 0, 0, 0},    // above 2: nothing
        {1, 0, 1, 0, 0, 1},     // empty: queued again, not counted
        {2, 10, 1, 1, 1, 1},    // a frame
        {0, 1000, 1, 1, 1, 1},  // more than the buffer: cut to it
    };
    for (const Case& c : cases) {
        g_dq_index = c.index;
        g_dq_bytes = c.bytes;
        g_frames = 0;
        g_qbuf_calls = 0;
        dev.frames_counted = 0;
        EXPECT_EQ(read_frame_input_video_dev(&dev), c.result) << c.index;
        EXPECT_EQ(g_frames, c.frames) << c.index;
        EXPECT_EQ(int(dev.frames_counted), c.counted) << c.index;
        EXPECT_EQ(g_qbuf_calls, c.requeued) << c.index;
    }
    // The buffers are a local array that was never mapped, so dev lets go of it before it is
    // destroyed.
    dev.buffers = nullptr;
    v4l2_ops_install(previous);
}

TEST(UvcKeyFrame, StartsWithAKeyNalUnit) {
    const uint8_t idr[] = {0, 0, 0, 1, 0x65};
    const uint8_t sps[] = {0, 0, 0, 1, 0x67};
    const uint8_t p[] = {0, 0, 0, 1, 0x41};
    // The type byte is expected at index 4, behind a four-byte start code. Here 0x65 sits at index
    // 3 after a three-byte code, and index 4 holds 0.
    const uint8_t short_code[] = {0, 0, 1, 0x65, 0};
    EXPECT_TRUE(uvc_buffer_starts_key_frame(idr, 5));
    EXPECT_TRUE(uvc_buffer_starts_key_frame(sps, 5));
    EXPECT_FALSE(uvc_buffer_starts_key_frame(p, 5));
    EXPECT_FALSE(uvc_buffer_starts_key_frame(short_code, 5));
    // Four bytes hold just the start code, so there is no type byte to look at.
    EXPECT_FALSE(uvc_buffer_starts_key_frame(idr, 4));
}

}  // namespace
