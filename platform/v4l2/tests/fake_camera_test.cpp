/*
 * Tests the fake camera from the bottom up: the description parser, the two media splitters, then
 * whole sessions through the v4l2_ops() table. The session tests write a description and a small
 * H.264 file into a sandbox root and open the device by its usual path. One short stream with
 * known unit sizes serves both the splitter test and the streaming test, so changing its bytes
 * changes the expected numbers in both.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"
#include "platform/v4l2/camera_media_units.h"
#include "platform/v4l2/fake_camera_description.h"
#include "platform/v4l2/v4l2_ops.h"

namespace {

using testing_support::SandboxRoot;

// One valid text covers the items except mjpeg, then a table of bad texts checks the exact message
// and line number for each.
TEST(FakeCameraDescription, ItemsAndErrors) {
    FakeCameraDescription d;
    std::string error;
    ASSERT_TRUE(
        fake_camera_parse("card  USB Cam 2 \nmode H264 1280x720 1/30\n"
                          "mode YUYV 640x480 1001/30000 # NTSC\ngrant 2\nadjust 1920x1088\n"
                          "empty-every 3\nstall-after 10\nh264 cam.h264\n",
                          &d, &error))
        << error;
    // The two spaces before the name and the one after it are trimmed, while those inside it stay.
    EXPECT_EQ(d.card, "USB Cam 2");
    ASSERT_EQ(d.modes.size(), 2u);
    // The comment after this mode is cut off before its words are counted, otherwise the line
    // would have too many.
    EXPECT_EQ(d.modes[1].fourcc, fourcc_of("YUYV"));
    EXPECT_EQ(d.modes[1].numerator, 1001u);
    EXPECT_EQ(d.grant, 2u);
    EXPECT_EQ(d.adjust_height, 1088u);
    EXPECT_EQ(d.empty_every, 3u);
    EXPECT_EQ(d.stall_after, 10u);
    EXPECT_EQ(d.h264_file, "cam.h264");

    struct Case {
        const char* text;
        const char* error;
    } bad[] = {
        {"mode H26 1280x720 1/30", "line 1: mode needs FOURCC WxH N/D"},
        {"card A\nmode H264 1280x 1/30", "line 2: mode needs FOURCC WxH N/D"},
        {"mode H264 1280x720 0/30", "line 1: mode needs FOURCC WxH N/D"},
        {"grant -1", "line 1: grant needs a count"},
        {"empty-every 0", "line 1: empty-every needs a count above 0"},
        {"zoom 2", "line 1: unknown item"},
        {"h264 a b", "line 1: needs one file"},
        {"mode H264 1x1 1/1 extra", "line 1: too many words"},
    };
    // d is reused from the valid text, and error is overwritten by each failing case.
    for (const Case& c : bad) {
        EXPECT_FALSE(fake_camera_parse(c.text, &d, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// 43 bytes that split into units of 25, 7 and 11. Start codes of three and four bytes are mixed on
// purpose for the splitter, and the second byte of each slice NAL has its top bit set, which marks
// the first slice of a picture.
std::vector<uint8_t> units_text() {
    // AUD, SPS, PPS, IDR slice (first_mb 0) | slice (first_mb 0) | AUD, slice
    return {0,    0,    0, 1, 9, 0xF0, 0, 0,    0,    1, 0x67, 1,    2,   0, 0,
            1,    0x68, 3, 0, 0, 0,    1, 0x65, 0x88, 7, 0,    0,    0,   1, 0x41,
            0x9A, 8,    0, 0, 0, 1,    9, 0xF0, 0,    0, 1,    0x41, 0x9B};
}

TEST(CameraMediaUnits, AccessUnitsAndJpegPictures) {
    const std::vector<uint8_t> bytes = units_text();
    const std::vector<MediaUnit> units = split_h264_access_units(bytes.data(), bytes.size());
    ASSERT_EQ(units.size(), 3u);
    // The second slice has a four-byte start code at offset 25, and its leading zero belongs to
    // the second unit.
    EXPECT_EQ(units[0].size(), 25u);
    EXPECT_EQ(units[0][4], 9);
    EXPECT_EQ(units[1][4], 0x41);
    // The delimiter closes the second unit. The slice after it also starts a picture but opens
    // nothing, as no slice has been seen since the delimiter.
    EXPECT_EQ(units[2][4], 9);
    // Five bytes hold just the start code and the delimiter's type byte.
    EXPECT_TRUE(split_h264_access_units(bytes.data(), 5).empty());  // no slice yet

    const uint8_t jpeg[] = {1, 0xFF, 0xD8, 5, 0xFF, 0xD9, 0xFF, 0xD8, 6};
    const std::vector<MediaUnit> pictures = split_jpeg_pictures(jpeg, sizeof jpeg);
    ASSERT_EQ(pictures.size(), 1u);  // the second has no end
    // The stray first byte is skipped, and the picture runs from offset 1 up to and including the
    // D9 at offset 5.
    EXPECT_EQ(pictures[0].size(), 5u);
}

// Each test gets its own sandbox root. describe puts the media file beside the description, so
// "h264 cam.h264" finds it by its relative name.
struct FakeCamera : ::testing::Test {
    SandboxRoot root;
    const V4l2Ops& ops = v4l2_ops();
    void describe(const std::string& text) {
        const std::vector<uint8_t> units = units_text();
        root.write("/dev/cam.h264", std::string(units.begin(), units.end()));
        root.write("/dev/video3", text);
    }
};

// Goes through a session in the order an application would: enumerate, set the format, request,
// map and queue buffers, stream, unplug, stop, close and only then unmap.
TEST_F(FakeCamera, EnumeratesAndStreamsUnitsAtTheModesRate) {
    describe(
        "card Test Cam\nmode H264 1280x720 1/100\nmode H264 1280x720 1/15\n"
        "mode MJPG 640x480 1/30\nh264 cam.h264\nempty-every 4\n");
    struct stat st {};
    ASSERT_EQ(ops.stat("/dev/video3", &st), 0);
    // The description is a plain text file, yet stat has to show a character device, as for a real
    // camera.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_NE(ops.stat("/dev/video4", &st), 0);
    const int fd = ops.open("/dev/video3", O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    v4l2_capability cap{};
    ASSERT_EQ(ops.ioctl(fd, VIDIOC_QUERYCAP, &cap), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(cap.card), "Test Cam");
    v4l2_fmtdesc f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    int formats = 0;
    // Raises the index until the call fails, which is how V4L2 marks the end of a list. The two
    // H264 modes count as one format.
    while (ops.ioctl(fd, VIDIOC_ENUM_FMT, &f) == 0)
        f.index = ++formats;
    EXPECT_EQ(formats, 2);
    v4l2_frmivalenum iv{};
    iv.pixel_format = fourcc_of("H264");
    iv.width = 1280;
    iv.height = 720;
    // Index 1 is the second H264 mode of this size, the one with 1/15.
    iv.index = 1;
    ASSERT_EQ(ops.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv), 0);
    EXPECT_EQ(iv.discrete.denominator, 15u);

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = 1280;
    fmt.fmt.pix.height = 720;
    fmt.fmt.pix.pixelformat = fourcc_of("H264");
    ASSERT_EQ(ops.ioctl(fd, VIDIOC_S_FMT, &fmt), 0);
    v4l2_requestbuffers req{};
    req.count = 3;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(ops.ioctl(fd, VIDIOC_REQBUFS, &req), 0);
    ASSERT_EQ(req.count, 3u);
    std::vector<std::pair<void*, size_t>> maps;
    for (unsigned i = 0; i < 3; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        ASSERT_EQ(ops.ioctl(fd, VIDIOC_QUERYBUF, &b), 0);
        void* m = ops.mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, b.m.offset);
        ASSERT_NE(m, MAP_FAILED);
        maps.emplace_back(m, b.length);
        // The buffer has to be mapped before it is queued, as QBUF refuses one without memory.
        ASSERT_EQ(ops.ioctl(fd, VIDIOC_QBUF, &b), 0);
    }
    ASSERT_EQ(ops.ioctl(fd, VIDIOC_STREAMON, nullptr), 0);
    std::vector<uint32_t> sizes;
    while (sizes.size() < 8) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        // Far longer than the 10 ms between frames, so running into it means that delivery has
        // stopped.
        timeval tv{5, 0};
        ASSERT_EQ(ops.select(fd + 1, &set, nullptr, nullptr, &tv), 1);
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        ASSERT_EQ(ops.ioctl(fd, VIDIOC_DQBUF, &b), 0);
        sizes.push_back(b.bytesused);
        // DQBUF has filled in the index, so the same struct gives the buffer straight back.
        // Without this the stream would end after three frames.
        ASSERT_EQ(ops.ioctl(fd, VIDIOC_QBUF, &b), 0);
    }
    // Deliveries 4 and 8 are empty because of empty-every 4. They use up no unit, so delivery 5
    // starts again at the first one with 25 bytes.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{25, 7, 11, 0, 25, 7, 11, 0}));
    std::remove(host::device_path("/dev/video3").c_str());  // unplugged
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{1, 0};
    // Removing the description makes select fail at once instead of waiting out its timeout.
    EXPECT_EQ(ops.select(fd + 1, &set, nullptr, nullptr, &tv), -1);
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    EXPECT_EQ(ops.ioctl(fd, VIDIOC_DQBUF, &b), -1);
    EXPECT_EQ(errno, ENODEV);
    // Stopping and closing must still work after the unplug, so that an application can clean up.
    EXPECT_EQ(ops.ioctl(fd, VIDIOC_STREAMOFF, nullptr), 0);
    EXPECT_EQ(ops.close(fd), 0);
    for (auto& m : maps)
        EXPECT_EQ(ops.munmap(m.first, m.second), 0);  // after close, as a driver
}

// Checks that the answers of S_FMT and REQBUFS, not the values asked for, decide what the
// application gets.
TEST_F(FakeCamera, FaultsGrantAndAdjust) {
    describe("mode H264 1920x1080 1/30\ngrant 2\nadjust 1920x1088\n");
    const int fd = ops.open("/dev/video3", O_RDWR);
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = 1920;
    fmt.fmt.pix.height = 1080;
    ASSERT_EQ(ops.ioctl(fd, VIDIOC_S_FMT, &fmt), 0);
    // 1080 was asked for, and the adjust line replaces it in the returned struct.
    EXPECT_EQ(fmt.fmt.pix.height, 1088u);
    v4l2_requestbuffers req{};
    req.count = 3;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(ops.ioctl(fd, VIDIOC_REQBUFS, &req), 0);
    EXPECT_EQ(req.count, 2u);
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = 2;
    // With two buffers granted the valid indexes are 0 and 1, so 2 is refused.
    EXPECT_EQ(ops.ioctl(fd, VIDIOC_QBUF, &b), -1);
    // A non-null argument gets this request past the null check, so it is the unknown number that
    // fails.
    EXPECT_EQ(ops.ioctl(fd, 0x12345678, &b), -1);
    EXPECT_EQ(errno, ENOTTY);
    // No buffer was mapped, so nothing of the camera has to be kept after the close.
    EXPECT_EQ(ops.close(fd), 0);
}

}  // namespace
