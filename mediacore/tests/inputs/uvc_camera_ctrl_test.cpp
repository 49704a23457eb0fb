/*
 * Checks how a camera mode is chosen, how video nodes are scanned and probed, how uvc_camera_ctrl
 * moves cameras in and out of its slots, and which frames reach the decoder. The cameras are text
 * files in a sandbox; the slot tests change those files or the enabled flag and then call
 * camera_pass() themselves, so the test decides when a change is noticed. Captures run on their
 * own threads, and their effects are awaited with wait_until. The callback tests need no device
 * and hand bytes straight to slot0_frame(). FakeDecoder, connected through set_decoder_port()
 * before frames flow, records what arrives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "mediacore/inputs/uvc/uvc_camera_ctrl.h"
#include "mediacore/inputs/uvc/uvc_camera_list.h"
#include "mediacore/inputs/uvc/uvc_video_dev.h"
#include "mediacore/runtime/logger.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::SandboxRoot;
using testing_support::wait_until;

uvc_video_mode mode_of(const char* fourcc, uint32_t w, uint32_t h, float fps) {
    uvc_video_mode m;
    m.fourcc = uvc_fourcc(fourcc);
    m.width = w;
    m.height = h;
    m.fps = fps;
    return m;
}

// The chooser returns an index into the slot's modes, or -1 when none takes part. The two cases
// with 1080@30 and 4K@15 hold the same modes in opposite order and expect index 1 both times, so
// the result depends on the order in the slot: a later mode can replace an earlier one by being
// wider or by being faster.
TEST(UvcModeChoice, Cases) {
    struct Case {
        const char* name;
        std::vector<uvc_video_mode> modes;
        int chosen;
    } cases[] = {
        {"H.264 1080@30 beats MJPEG 1080@60",
         {mode_of("MJPG", 1920, 1080, 60), mode_of("H264", 1920, 1080, 30)},
         1},
        {"MJPEG above 31 fps at 1080 takes no part: YUYV 640x480",
         {mode_of("MJPG", 1920, 1080, 60), mode_of("YUYV", 640, 480, 30)},
         1},
        {"1080@30 then 4K@15: the wider 4K",
         {mode_of("H264", 1920, 1080, 30), mode_of("H264", 3840, 2160, 15)},
         1},
        {"4K@15 then 1080@30: the faster 1080",
         {mode_of("H264", 3840, 2160, 15), mode_of("H264", 1920, 1080, 30)},
         1},
        {"640x480@30 is kept over 640x360@60",
         {mode_of("YUYV", 640, 480, 30), mode_of("YUYV", 640, 360, 60)},
         0},
        {"1920x1200 and 800x600 never take part",
         {mode_of("H264", 1920, 1200, 30), mode_of("MJPG", 800, 600, 30)},
         -1},
        {"below 15 fps takes no part", {mode_of("H264", 1280, 720, 14.9f)}, -1},
        {"MJPEG kept unless YUYV is wider",
         {mode_of("MJPG", 1280, 720, 30), mode_of("YUYV", 1280, 720, 30)},
         0},
        {"a wider YUYV replaces MJPEG",
         {mode_of("MJPG", 640, 480, 30), mode_of("YUYV", 1280, 720, 30)},
         1},
        {"720p: same width, higher rate",
         {mode_of("H264", 1280, 720, 25), mode_of("H264", 1280, 720, 30),
          mode_of("H264", 960, 540, 60)},
         1},
    };
    for (const Case& c : cases) {
        // A new slot for each case, because the modes are appended at mode_count and the expected
        // index counts from the first of them.
        uvc_camera_slot slot;
        for (const uvc_video_mode& m : c.modes)
            slot.modes[slot.mode_count++] = m;
        EXPECT_EQ(uvc_camera_get_adjust_fmt_v2(slot), c.chosen) << c.name;
    }
}

// A sandboxed camera has two halves: node() makes the sysfs entry that the scan finds, and
// camera() writes the /dev/videoN description that the probe reads. The scan test needs only the
// first and the probe test only the second, while the slot tests need both.
struct Cameras : ::testing::Test {
    SandboxRoot root;
    // A USB device folder with its video nodes, and a camera description for /dev/videoN.
    void node(const std::string& usb, const std::string& video) {
        root.write("/sys/bus/usb/devices/" + usb + "/video4linux/" + video + "/name", "cam");
    }
    // `modes` and `extra` are pasted in as whole lines, so each must end with a newline or it
    // would run into the line after it. A second call for the same number replaces the
    // description, which is how a test changes a camera's modes.
    void camera(int n, const std::string& modes, const std::string& extra = "") {
        root.write("/dev/cam.h264", units());
        root.write("/dev/video" + std::to_string(n),
                   "card Cam " + std::to_string(n) + "\n" + modes + "h264 cam.h264\n" + extra);
    }
    static std::string units() {
        const uint8_t bytes[] = {0, 0, 0, 1, 0x67, 0x64, 0, 0x1F, 0xAC, 0, 0, 0,    1,    0x68, 3,
                                 0, 0, 0, 1, 0x65, 0x88, 7, 0,    0,    0, 1, 0x41, 0x9A, 8};
        // The length is passed explicitly because the units contain zero bytes, which would end a
        // plain C string at once.
        return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    // Removes only the device file. The sysfs entry stays, so a test that wants the camera gone
    // from the scan has to remove that as well.
    void unplug(int n) { std::remove(host::device_path("/dev/video" + std::to_string(n)).c_str()); }
};

TEST_F(Cameras, ScanTakesTheSmallestNodeOfEachUsbDevice) {
    node("1-1", "video4");
    node("1-1", "video2");
    node("1-1", "video128");  // out of range
    node("2-1", "video200");  // nothing usable
    node("3-1", "videoX");    // not a number
    node("usb1", "video5");   // not a device folder
    node("4-1", "video127");
    std::vector<int> found = uvc_scan_video_devices();
    // The order in which the scan reports devices is not part of the check. Device 1-1 offers 2, 4
    // and 128 and gives 2; device 4-1 gives 127, the highest number accepted.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int>{2, 127}));
}

TEST_F(Cameras, ProbeKeepsUsableModesOnly) {
    camera(3,
           "mode H264 1920x1080 1/30\nmode H264 1920x1080 1/5\nmode YUYV 480x640 1/30\n"
           "mode NV12 1280x720 1/30\nmode MJPG 1280x720 1001/30000\n");
    uvc_camera_slot slot;
    snprintf(slot.path, sizeof slot.path, "/dev/video3");
    ASSERT_TRUE(uvc_probe_device(&slot));
    EXPECT_STREQ(slot.card, "Cam 3");
    // Two of the five modes remain. The others are 5 fps (an interval of 1/5 s), a picture taller
    // than wide, and NV12.
    ASSERT_EQ(slot.mode_count, 2);
    EXPECT_EQ(slot.modes[0].fourcc, uvc_fourcc("H264"));
    // The description gives seconds per frame, so 1001/30000 becomes 30000/1001, about 29.97 fps.
    EXPECT_NEAR(slot.modes[1].fps, 29.97, 0.01);
    snprintf(slot.path, sizeof slot.path, "/dev/video9");
    EXPECT_FALSE(uvc_probe_device(&slot));
}

// A decoder that counts, and takes what is pushed while allocated (unless `takes` is false).
struct FakeDecoder {
    // The port's functions are called from capture threads while the test thread reads the
    // counters, so both sides take this lock.
    std::mutex lock;
    int allocations = 0;
    int pushes = 0;
    bool allocated = false;
    bool takes = true;
    uint64_t taken = 0;
    std::vector<int> last_alloc;
    std::vector<std::vector<uint8_t>> pushed;
    // The functions hold a pointer to this decoder, so it must outlive the controller that uses
    // them. The tests declare the decoder first, and it is therefore destroyed last.
    UvcDecoderPort port() {
        UvcDecoderPort p;
        p.allocated = [this](int) {
            std::lock_guard<std::mutex> hold(lock);
            return allocated;
        };
        p.alloc = [this](int input, int w, int h, int fps, int level) {
            std::lock_guard<std::mutex> hold(lock);
            ++allocations;
            allocated = true;
            last_alloc = {input, w, h, fps, level};
        };
        p.push = [this](int, const uint8_t* data, int length) {
            std::lock_guard<std::mutex> hold(lock);
            // Counts each unit handed over, taken or not; `taken` below grows only while the
            // channel is allocated and `takes` is set. The difference lets a test tell a delivered
            // unit from an accepted one.
            ++pushes;
            pushed.emplace_back(data, data + length);
            if (allocated && takes) ++taken;
        };
        p.taken = [this](int) {
            std::lock_guard<std::mutex> hold(lock);
            return taken;
        };
        return p;
    }
    // Takes a pointer to member, so one function reads either int counter under the lock, as in
    // count(&FakeDecoder::pushes).
    int count(int FakeDecoder::*field) {
        std::lock_guard<std::mutex> hold(lock);
        return this->*field;
    }
};

TEST_F(Cameras, SlotsFollowPlugsAndTheInput) {
    FakeDecoder decoder;
    uvc_camera_ctrl ctrl;
    ctrl.set_decoder_port(decoder.port());
    node("1-1", "video2");
    node("1-2", "video3");
    camera(2, "mode H264 1280x720 1/30\n");
    camera(3, "mode H264 1280x720 1/30\n");
    ctrl.enabled = 1;
    ctrl.input_index = 1;
    // Cameras enter slots in a pass, so both captures can be checked as soon as it returns. The
    // frames come later from the threads and have to be waited for.
    ctrl.camera_pass();
    EXPECT_TRUE(ctrl.slot_capturing(0));
    EXPECT_TRUE(ctrl.slot_capturing(1));
    ASSERT_TRUE(wait_until([&] { return decoder.count(&FakeDecoder::pushes) >= 6; }));
    EXPECT_TRUE(wait_until([&] { return ctrl.streaming == 1; }));
    // Two cameras capture and several units have passed, yet the channel is allocated once, since
    // allocated() answers true from then on.
    EXPECT_EQ(decoder.count(&FakeDecoder::allocations), 1);
    {
        // The block releases the lock before the next passes: capture threads need it inside the
        // port's functions, and a thread stuck there could not be ended.
        std::lock_guard<std::mutex> hold(decoder.lock);
        // The first value is the input_index set above, not a slot or device number; the last is
        // the level byte of the SPS in units().
        EXPECT_EQ(decoder.last_alloc, (std::vector<int>{1, 1280, 720, 30, 0x1F}));
    }
    // Disabling frees both slots and clears streaming; enabling again takes both cameras back.
    ctrl.enabled = 0;
    ctrl.camera_pass();
    EXPECT_EQ(ctrl.slot_device(0), -1);
    EXPECT_EQ(ctrl.slot_device(1), -1);
    EXPECT_EQ(ctrl.streaming, 0);
    ctrl.enabled = 1;
    ctrl.camera_pass();
    ASSERT_TRUE(ctrl.slot_capturing(0));
    ASSERT_TRUE(ctrl.slot_capturing(1));
    // Slot 1's camera leaves: its capture goes, slot 0 stays.
    const int slot1 = ctrl.slot_device(1);
    // Which camera landed in slot 1 depends on the scan's order, so the folder is derived from the
    // slot: device 3 gives 1-2/video4linux/video3.
    const std::string folder = "/sys/bus/usb/devices/" + std::string(slot1 == 2 ? "1-1" : "1-2") +
                               "/video4linux/video" + std::to_string(slot1);
    unplug(slot1);
    // The name file goes first because std::remove deletes a directory only when it is empty.
    std::remove(host::device_path(folder + "/name").c_str());
    std::remove(host::device_path(folder).c_str());
    ctrl.camera_pass();
    EXPECT_EQ(ctrl.slot_device(1), -1);
    EXPECT_FALSE(ctrl.slot_capturing(1));
    EXPECT_TRUE(ctrl.slot_capturing(0));
    ctrl.stop();
    EXPECT_FALSE(ctrl.slot_capturing(0));
}

TEST_F(Cameras, AFailedProbeWaitsUntilTheDeviceLeaves) {
    uvc_camera_ctrl ctrl;
    node("1-1", "video2");
    camera(2, "mode H264 1920x1200 1/30\n");  // no mode takes part
    ctrl.enabled = 1;
    ctrl.camera_pass();
    // The slot keeps the device although no capture runs. Holding it is what stops later passes
    // from probing the same unusable camera again.
    EXPECT_EQ(ctrl.slot_device(0), 2);
    EXPECT_FALSE(ctrl.slot_capturing(0));
    camera(2, "mode H264 1280x720 1/30\n");  // usable now, but the slot is not probed again
    ctrl.camera_pass();
    EXPECT_FALSE(ctrl.slot_capturing(0));
    // Only the sysfs entry is removed. /dev/video2 keeps its new, usable description, so calling
    // node() again is enough to bring the camera back.
    std::remove(host::device_path("/sys/bus/usb/devices/1-1/video4linux/video2/name").c_str());
    std::remove(host::device_path("/sys/bus/usb/devices/1-1/video4linux/video2").c_str());
    // This pass must run while the entry is missing: it frees the slot, and only a freed slot is
    // probed anew when the device returns.
    ctrl.camera_pass();
    EXPECT_EQ(ctrl.slot_device(0), -1);
    node("1-1", "video2");
    ctrl.camera_pass();
    EXPECT_TRUE(ctrl.slot_capturing(0));
    ctrl.stop();
}

// The device list is logged when it changes, not at every 3-second pass.
TEST_F(Cameras, TheDeviceListIsLoggedWhenItChanges) {
    testing_support::TempDir logs;
    // The logger is shared by the whole test program, so its path is put back at the end. The
    // checks here are all EXPECT, which do not return early and skip that step.
    const std::string saved = logger_instance().path();
    logger_instance().set_path(logs.path() + "/engine.log");
    uvc_camera_ctrl ctrl;
    node("1-1", "video2");
    camera(2, "mode H264 1920x1200 1/30\n");  // kept without a capture: no thread to wait for
    ctrl.enabled = 1;
    auto lines = [&] {
        return testing_support::occurrences(logs.read("engine.log"), "find v4l2 device:");
    };
    ctrl.camera_pass();  // found
    ctrl.camera_pass();  // now held by a slot
    const size_t settled = lines();
    EXPECT_EQ(settled, 2u);
    for (int i = 0; i < 5; ++i)
        ctrl.camera_pass();
    EXPECT_EQ(lines(), settled) << "nothing changed";
    std::remove(host::device_path("/sys/bus/usb/devices/1-1/video4linux/video2/name").c_str());
    std::remove(host::device_path("/sys/bus/usb/devices/1-1/video4linux/video2").c_str());
    ctrl.camera_pass();
    // The second pass after the removal shows that the shorter list is logged once and then stays
    // quiet.
    ctrl.camera_pass();
    EXPECT_EQ(lines(), settled + 1) << "the camera left";
    ctrl.stop();
    logger_instance().set_path(saved);
}

TEST_F(Cameras, AStoppedCaptureIsStartedAgain) {
    FakeDecoder decoder;
    uvc_camera_ctrl ctrl;
    ctrl.set_decoder_port(decoder.port());
    node("1-1", "video2");
    camera(2, "mode H264 1280x720 1/30\n", "stall-after 2\n");
    ctrl.enabled = 1;
    ctrl.camera_pass();
    ASSERT_TRUE(ctrl.slot_capturing(0));
    ASSERT_TRUE(wait_until([&] { return ctrl.streaming == 1; }));
    // 2.55 s of silence end the capture thread; the pass after that destroys it and clears
    // streaming.
    ASSERT_TRUE(wait_until(
        [&] {
            // The pass belongs inside the condition, because it is a pass that frees the slot of
            // an ended capture. Waiting stops at the first one that does, before another could
            // start the capture again, so the checks below see the empty slot.
            ctrl.camera_pass();
            return !ctrl.slot_capturing(0);
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(ctrl.streaming, 0);
    EXPECT_EQ(ctrl.slot_device(0), -1);
    ctrl.camera_pass();  // and starts it again
    EXPECT_TRUE(ctrl.slot_capturing(0));
    EXPECT_EQ(decoder.count(&FakeDecoder::allocations), 1);  // the channel stays allocated
    ctrl.stop();
}

TEST(UvcCallback, FramesThatReachTheDecoder) {
    FakeDecoder decoder;
    uvc_camera_ctrl ctrl;
    ctrl.set_decoder_port(decoder.port());
    const uvc_video_mode h264 = mode_of("H264", 1280, 720, 30);
    const uvc_video_mode mjpeg = mode_of("MJPG", 1280, 720, 30);
    const uint8_t sps[] = {0, 0, 0, 1, 0x67, 0x64, 0, 0x28};
    const uint8_t slice[] = {0, 0, 0, 1, 0x41, 0x9A};
    const uint8_t short_sps[] = {0, 0, 0, 1, 0x67, 0x64, 0};  // 7 bytes: no level byte

    // Frames are passed in on the test's own thread, so each effect can be checked right after the
    // call without waiting.
    ctrl.slot0_frame(sps, sizeof sps, &h264);  // disabled: dropped
    EXPECT_EQ(decoder.count(&FakeDecoder::pushes), 0);
    ctrl.enabled = 1;
    ctrl.slot0_frame(sps, sizeof sps, &mjpeg);  // not H.264: dropped
    EXPECT_EQ(decoder.count(&FakeDecoder::pushes), 0);
    EXPECT_EQ(ctrl.streaming, 0);
    ctrl.slot0_frame(short_sps, sizeof short_sps, &h264);
    EXPECT_EQ(decoder.count(&FakeDecoder::allocations), 0);
    ctrl.slot0_frame(sps, sizeof sps, &h264);
    ctrl.slot0_frame(slice, sizeof slice, &h264);
    ctrl.slot0_frame(sps, sizeof sps, &h264);  // already allocated
    ctrl.slot0_frame(slice, 1, &h264);
    ctrl.slot0_frame(slice, 0, &h264);
    EXPECT_EQ(decoder.count(&FakeDecoder::allocations), 1);
    // Six H.264 frames were handed in since enabling, the empty one last, and five pushes are
    // expected.
    EXPECT_EQ(decoder.count(&FakeDecoder::pushes), 5);
    EXPECT_EQ(ctrl.streaming, 1);
    std::lock_guard<std::mutex> hold(decoder.lock);
    // Index 4 is the level in {input, width, height, fps, level}, here the eighth byte of `sps`.
    EXPECT_EQ(decoder.last_alloc[4], 0x28);
}

// A camera's key unit often opens with a delimiter (and SEI) before the SPS: the decoder gets
// the unit without its leading delimiter, as it takes units, and the SPS allocates its channel
// with its level; a frame whose first slice comes before any SPS, or whose SPS is cut before its
// level, allocates nothing. Streaming is said only once the decoder took a unit.
TEST(UvcCallback, UnitsReachTheDecoderInTheFormItTakes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        int level;   // -1: no allocation
        size_t cut;  // bytes of a leading delimiter left out
    };
    // The cut covers the start code and the two delimiter bytes: 4 + 2 = 6 with a long code, 3 + 2
    // = 5 with a short one. In "slice before SPS" the later SPS is complete and still allocates
    // nothing. The last case has no start code before 0x09, so nothing is cut, and its closing
    // start code has no type byte after it.
    const Case cases[] = {
        {"delimiter, SPS",
         {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x64, 0, 0x1F, 0xAC},
         0x1F,
         6},
        {"SPS first", {0, 0, 0, 1, 0x67, 0x64, 0, 0x28, 0xAC}, 0x28, 0},
        {"delimiter, SEI, SPS (3-byte codes)",
         {0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x06, 5, 1, 0, 0, 0, 1, 0x67, 0x4D, 0, 0x33},
         0x33,
         5},
        {"slice before SPS",
         {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x41, 0x9A, 0, 0, 1, 0x67, 0x64, 0, 0x28},
         -1,
         6},
        {"SPS cut before its level", {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x64, 0}, -1, 6},
        {"start code at the very end", {0x09, 0xF0, 0, 0, 1}, -1, 0},
    };
    const uvc_video_mode h264 = mode_of("H264", 1280, 720, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new decoder and controller for each case, since a channel left allocated would hide
        // whether this frame allocates one.
        FakeDecoder decoder;
        uvc_camera_ctrl ctrl;
        ctrl.set_decoder_port(decoder.port());
        ctrl.enabled = 1;
        ctrl.slot0_frame(c.frame.data(), static_cast<int>(c.frame.size()), &h264);
        EXPECT_EQ(decoder.count(&FakeDecoder::allocations), c.level < 0 ? 0 : 1);
        // The fake takes units only once allocated, so a frame without a usable SPS is pushed but
        // never counted as taken, and streaming stays 0.
        EXPECT_EQ(ctrl.streaming, c.level < 0 ? 0 : 1);
        // Taken only after the count() calls, which lock the same non-recursive mutex and would
        // block here forever.
        std::lock_guard<std::mutex> hold(decoder.lock);
        // Stops the test when nothing was pushed, because the next line reads the first element.
        ASSERT_EQ(decoder.pushed.size(), 1u);
        EXPECT_EQ(decoder.pushed[0], std::vector<uint8_t>(c.frame.begin() + c.cut, c.frame.end()));
        if (c.level >= 0) {
            EXPECT_EQ(decoder.last_alloc[4], c.level);
        }
    }
}

// Units handed over that the decoder does not take are no pictures: not streaming.
TEST(UvcCallback, StreamingOnlyWhileTheDecoderTakesTheUnits) {
    FakeDecoder decoder;
    decoder.takes = false;
    uvc_camera_ctrl ctrl;
    ctrl.set_decoder_port(decoder.port());
    ctrl.enabled = 1;
    const uvc_video_mode h264 = mode_of("H264", 1280, 720, 30);
    const uint8_t sps[] = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x64, 0, 0x1F};
    for (int i = 0; i < 3; ++i)
        ctrl.slot0_frame(sps, sizeof sps, &h264);
    // The first frame allocates the channel and all three are pushed, yet `taken` stays 0, and
    // streaming has to follow that and not the pushes.
    EXPECT_EQ(decoder.count(&FakeDecoder::pushes), 3);
    EXPECT_EQ(ctrl.streaming, 0);
    {
        std::lock_guard<std::mutex> hold(decoder.lock);
        decoder.takes = true;
    }
    ctrl.slot0_frame(sps, sizeof sps, &h264);
    EXPECT_EQ(ctrl.streaming, 1);
    // A channel started again has taken nothing yet.
    {
        std::lock_guard<std::mutex> hold(decoder.lock);
        // `allocated` stays true while the total falls from 1 to 0, as with a restarted channel.
        // Streaming must drop back to 0, so having streamed once is not enough.
        decoder.taken = 0;
        decoder.takes = false;
    }
    ctrl.slot0_frame(sps, sizeof sps, &h264);
    EXPECT_EQ(ctrl.streaming, 0);
}

}  // namespace

namespace {

TEST_F(Cameras, CameraListNamesMakersAndModes) {
    node("1-1", "video2");
    camera(2, "mode H264 1280x720 1/30\nmode YUYV 640x480 1/30\n");
    // The maker's name is written for usb1, the root hub of bus 1, and not for 1-1, yet it is
    // expected in the record of the camera on 1-1.
    root.write("/sys/bus/usb/devices/usb1/manufacturer", "Linux Foundation\n");
    ASSERT_EQ(uvc_camera_list_start(), 0);
    // A second start while the list is running is refused with -1.
    EXPECT_EQ(uvc_camera_list_start(), -1);
    // The list may still be empty when the start returns, so the test waits for the record before
    // reading element 0.
    ASSERT_TRUE(wait_until([] { return uvc_camera_list().size() == 1; }));
    const UvcCameraRecord r = uvc_camera_list()[0];
    EXPECT_EQ(r.number, 2);
    EXPECT_EQ(r.card, "Cam 2");
    EXPECT_EQ(r.manufacturer, "Linux Foundation");
    EXPECT_EQ(r.modes.size(), 2u);
    uvc_camera_list_stop();
    EXPECT_EQ(uvc_camera_stub(), -1);
}

// A capture device that stopped for a reason is named with it; a running one says nothing.
TEST(UvcFoundErr, OnlyAStoppedDeviceIsReported) {
    videoDev dev;
    snprintf(dev.slot.path, sizeof dev.slot.path, "/dev/video3");
    testing::internal::CaptureStdout();
    // Neither a device without a stop reason nor a null pointer may print anything; the checks
    // below would see any extra text.
    uvc_camera_video_found_err(&dev);
    uvc_camera_video_found_err(nullptr);
    dev.stop_reason = 2;
    uvc_camera_video_found_err(&dev);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string head = "===dbg uvc_camera_video_found_err,";
    ASSERT_EQ(printed.rfind(head, 0), 0u) << printed;
    const std::string tail = ",/dev/video3 have err:2 -----\n";
    // Keeps the subtraction on the next line from wrapping below zero. Being strictly greater, it
    // also demands some text between head and tail, whose content is left open.
    ASSERT_GT(printed.size(), head.size() + tail.size());
    EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail) << printed;
    // The only newline is the last character, so exactly one line came out of the three calls.
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
}

}  // namespace
