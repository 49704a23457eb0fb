// The NDI device test harness: its tables, argument checks, profile members, and an encode and a
// decode device on the in-process NDI network.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mediacore/outputs/ndi/ndi_dev.h"
#include "mediacore/outputs/ndi/ndi_dev_formats.h"
#include "mediacore/outputs/ndi/ndi_dev_profile.h"
#include "mediacore/outputs/ndi/ndi_hx_config_text.h"
#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/ndi/ndi_sim.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wait_until;

TEST(NdiDevFormats, FrameRateFromFramesPerSecond) {
    // The rates are exact decimals in lowest terms, not the 1001-based broadcast fractions: 23.976
    // is 23976 / 1000, and dividing both by 8 gives 2997 / 125. A rate of 0 keeps the denominator
    // 1000 instead of being reduced.
    const struct {
        double fps;
        int n, d;
    } cases[] = {{59.94, 2997, 50}, {29.97, 2997, 100},  {60, 60, 1},
                 {25, 25, 1},       {23.976, 2997, 125}, {0, 0, 1000}};
    for (const auto& c : cases) {
        const NdiFrameRate rate = ndi_dev_frame_rate(c.fps);
        EXPECT_EQ(rate.n, c.n) << c.fps;
        EXPECT_EQ(rate.d, c.d) << c.fps;
    }
    EXPECT_EQ(ndi_dev_fps(2997, 0), 0.0);  // never divides by zero
    EXPECT_EQ(ndi_dev_fps(0, 1), 0.0);
}

TEST(NdiDevFormats, FourccTextAndReverseLookUp) {
    const struct {
        int index;
        bool high;
        const char* fourcc;
        const char* text;
    } cases[] = {
        {0, true, "UYVY", "UYVY"},
        {7, false, "BGRA", "BGRA"},
        {14, true, "H264", "H264 High bandwidth"},
        {14, false, "h264", "H264 Low bandwidth"},
        {17, false, "aevc", "AEVC Low bandwidth"},
    };
    for (const auto& c : cases) {
        const uint32_t code = ndi_fourcc(c.fourcc[0], c.fourcc[1], c.fourcc[2], c.fourcc[3]);
        EXPECT_EQ(ndi_dev_format_fourcc(c.index, c.high), code) << c.fourcc;
        EXPECT_STREQ(ndi_dev_format_text(c.index, c.high), c.text);
        // The flag starts as the opposite of the expected value, so the check fails if the look-up
        // leaves it alone. It is compared just for indices from 11 on, where the cases have
        // separate codes for high and low bandwidth, as at 14 with H264 and h264.
        bool high = !c.high;
        EXPECT_EQ(ndi_dev_format_index(code, &high), c.index) << c.fourcc;
        if (c.index >= 11) {
            EXPECT_EQ(high, c.high);
        }
    }
    // 18 is one past the last index that has a format, and it doubles as the look-up's answer for
    // an unknown code. NDI_Dev_Create refuses it as a video format.
    EXPECT_EQ(ndi_dev_format_fourcc(18, true), 0x7FFFFFFFu);
    EXPECT_STREQ(ndi_dev_format_text(-1, true), "unknow");
    EXPECT_EQ(ndi_dev_format_index(ndi_fourcc('X', 'Y', 'Z', 'W')), 18);
    EXPECT_EQ(ndi_dev_format_stride(0, 100), 200);
    EXPECT_EQ(ndi_dev_format_stride(7, 100), 400);
    EXPECT_EQ(ndi_dev_format_stride(5, 100), 0);
    EXPECT_EQ(ndi_dev_receive_color_format(5), 303);
    EXPECT_EQ(ndi_dev_receive_color_format(6), 0x7FFFFFFF);
}

TEST(NdiDevFormats, H264StartStaysInTheFrame) {
    // 44 filler bytes, then a start code and an SPS header. The first case expects offset 44, so
    // bytes in front of the unit are skipped rather than taken as a failure.
    std::vector<uint8_t> header_then_unit(44, 0x2C);
    for (uint8_t b : {0, 0, 0, 1, 0x67, 0x42})
        header_then_unit.push_back(b);
    const struct {
        std::vector<uint8_t> bytes;
        int start;
    } cases[] = {
        {header_then_unit, 44},
        {{0, 0, 0, 0, 1, 0x65, 9}, 1},   // longer zero run: starts three zeros before the 1
        {{0, 0, 1, 0x67, 9}, -1},        // three-byte start codes do not count
        {{0, 0, 0, 1, 0x09, 0x10}, -1},  // an access-unit delimiter is not a start
        {{5, 0, 0, 0, 1}, -1},           // start code at the very end
    };
    // The result is the offset of the three zeros directly before the 1, or -1. In the second case
    // the 1 is at index 4, so the start is 4 - 3 = 1. The last case has a start code in its final
    // four bytes with no NAL header after it; reading one would go past the vector.
    for (const auto& c : cases)
        EXPECT_EQ(ndi_dev_h264_start(c.bytes.data(), static_cast<int>(c.bytes.size())), c.start);
}

// Answers 0, meaning no frame this time, so a device can be created and pass the callback check
// without sending anything.
int no_frame(NdiDevFrameRequest*) {
    return 0;
}

// Parameters that NDI_Dev_Create accepts when the format is valid, as with 14 (H264) or 7 (BGRA).
// Tests then spoil or replace single members, such as the callbacks or the name.
NdiDevEncodeParams encode_params(int format) {
    NdiDevEncodeParams p{};
    std::strcpy(p.source_name, "harness");
    p.format = format;
    p.high_bandwidth = 1;
    p.clock_video = p.clock_audio = 1;
    p.width = 1280;
    p.height = 720;
    p.fps = 30;
    p.sample_rate = 48000;
    p.channels = 2;
    p.samples = 1024;
    p.video_callback = no_frame;
    p.audio_callback = no_frame;
    return p;
}

class NdiDev : public ::testing::Test {
  protected:
    void SetUp() override {
        ndi_sim::reset();
        ctrl_.profile_path = kNdiProfilePath;
    }
    // A test may have destroyed a control already or never created a device on it, so
    // NDI_Dev_Destroy has to accept both. The sandbox is a member and outlives this call, so the
    // profile's directory is still there.
    void TearDown() override {
        NDI_Dev_Destroy(&ctrl_);
        NDI_Dev_Destroy(&other_);
    }
    std::string profile() const { return root_.read("tmp/NDI6/ndi6-config.v1.json"); }
    testing_support::SandboxRoot root_;
    NDI_Dev_Ctrl ctrl_, other_;
};

TEST_F(NdiDev, CreateRefusesBadArguments) {
    NdiDevEncodeParams p = encode_params(18);
    // The parameters have the invalid format 18 throughout. With mode 2 the message is still about
    // the mode, so the mode is judged before the format.
    const struct {
        int mode;
        const NdiDevEncodeParams* params;
        const char* message;
    } cases[] = {
        {2, &p, "Error: The operate of NDI-Dev is fault!"},
        {0, nullptr, "Error: The info of NDI-Dev is fault!"},
        {0, &p, "Error: Please confirm the video format!"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(NDI_Dev_Create(&ctrl_, c.mode, c.params, nullptr), -1);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Vesion:V-1.00 2024.05.128\n"), std::string::npos);
        EXPECT_NE(out.find(c.message), std::string::npos) << c.message;
    }
    NdiDevEncodeParams no_audio = encode_params(14);
    no_audio.audio_callback = nullptr;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(NDI_Dev_Create(&ctrl_, 0, &no_audio, nullptr), -1);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "Error: Unable to get data of video and audio!"),
              std::string::npos);
    EXPECT_EQ(ctrl_.device, nullptr);
}

TEST_F(NdiDev, DefaultProfileIsTheSenderConfigurationWithItsNul) {
    NdiDevEncodeParams p = encode_params(14);
    ASSERT_EQ(NDI_Dev_Create(&ctrl_, 0, &p, nullptr), 1);
    // Creating the device writes the profile as a side effect. The file holds the text plus one
    // NUL byte, and the comparison through std::string counts that byte.
    const std::string text = profile();
    EXPECT_EQ(text, std::string(kNdiHxConfigText) + std::string(1, '\0'));
}

TEST_F(NdiDev, ProfileMembersTable) {
    char buffer[64] = {};
    char recv[64] = {};
    // Discovery: created on a default profile, then removed with the whole "networks" member.
    EXPECT_EQ(NDI_Dev_Get_Discovery(&ctrl_, buffer, sizeof buffer), 0);
    // The read before this answers 0 because no discovery address is set yet; the set creates the
    // member, and the read after it finds it.
    EXPECT_EQ(NDI_Dev_Set_Discovery(&ctrl_, 1, "10.0.0.5"), 1);
    EXPECT_EQ(NDI_Dev_Get_Discovery(&ctrl_, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "10.0.0.5");
    EXPECT_EQ(NDI_Dev_Set_Discovery(&ctrl_, 0, nullptr), 1);
    EXPECT_EQ(profile().find("networks"), std::string::npos);
    EXPECT_EQ(NDI_Dev_Set_Discovery(&ctrl_, 1, ""), 0);

    // Names.
    EXPECT_EQ(NDI_Dev_Set_Machine_Name(&ctrl_, "Studio B"), 1);
    EXPECT_EQ(NDI_Dev_Get_Machine_Name(&ctrl_, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "Studio B");
    EXPECT_EQ(NDI_Dev_Get_Machine_Name(&ctrl_, buffer, 8), 0);  // "Studio B" needs 9 bytes
    EXPECT_EQ(NDI_Dev_Get_Metadata(&ctrl_, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "< VasKolt source/>");

    // Groups.
    EXPECT_EQ(NDI_Dev_Set_Groups(&ctrl_, 1, "Cams"), 1);
    EXPECT_EQ(NDI_Dev_Get_Groups(&ctrl_, buffer, sizeof buffer, recv, sizeof recv), 1);
    EXPECT_STREQ(buffer, "Cams");
    EXPECT_STREQ(recv, "Public");

    // Multicast on and off move members 9, 10, 13 and 14 together.
    EXPECT_EQ(NDI_Dev_Set_Multicast(&ctrl_, 1, 4, "239.1.0.0", "255.255.255.0"), 1);
    uint8_t enable = 0;
    int ttl = 0;
    char prefix[16] = {}, mask[16] = {};
    EXPECT_EQ(
        NDI_Dev_Get_Multicast(&ctrl_, &enable, &ttl, prefix, sizeof prefix, mask, sizeof mask), 1);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(ttl, 4);
    EXPECT_STREQ(prefix, "239.1.0.0");
    EXPECT_STREQ(mask, "255.255.255.0");
    // Reads the members by code, past the device functions, to see flags that
    // NDI_Dev_Get_Multicast does not return: with multicast on, its receive flag is 1 and both
    // unicast flags are 0, and the reverse with it off.
    NdiProfileRef ref;
    ref.path = kNdiProfilePath;
    const struct {
        int code;
        uint8_t on, off;
    } members[] = {{kNdiMulticastRecvEnable, 1, 0},
                   {kNdiUnicastSendEnable, 0, 1},
                   {kNdiUnicastRecvEnable, 0, 1}};
    for (const auto& m : members) {
        uint8_t value = 9;
        EXPECT_EQ(ndi_profile_get(ref, m.code, &value, 1), 1);
        EXPECT_EQ(value, m.on) << m.code;
    }
    EXPECT_EQ(NDI_Dev_Set_Multicast(&ctrl_, 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(
        NDI_Dev_Get_Multicast(&ctrl_, &enable, &ttl, prefix, sizeof prefix, mask, sizeof mask), 1);
    EXPECT_EQ(enable, 0);
    EXPECT_EQ(ttl, 4);  // kept: only "enable" changes when switching off
    for (const auto& m : members) {
        uint8_t value = 9;
        EXPECT_EQ(ndi_profile_get(ref, m.code, &value, 1), 1);
        EXPECT_EQ(value, m.off) << m.code;
    }
    // Five number groups make no IPv4 address, so the prefix is refused.
    EXPECT_EQ(NDI_Dev_Set_Multicast(&ctrl_, 1, 1, "239.255.255.255.1", "255.0.0.0"), 0);
    EXPECT_EQ(ndi_profile_set(ref, 15, "x", 1, false), 0);
    EXPECT_EQ(ndi_profile_get(ref, kNdiMulticastSend, buffer, 39), 0);
}

// The profile is replaced whole: a link planted at its name (to a profile of someone else's, or to
// nothing) is replaced by the profile itself, and nothing is written through it, both when the
// default is made and when a member changes.
TEST_F(NdiDev, AProfileWriteReplacesALinkAtItsName) {
    const std::string path = root_.path() + "/tmp/NDI6/ndi6-config.v1.json";
    const std::string victim = root_.path() + "/victim.json";
    const std::string theirs = std::string(kNdiHxConfigText) + std::string(1, '\0');
    const struct {
        const char* what;
        bool dangling;
    } cases[] = {{"the default made over a link to nothing", true},
                 {"a member changed through a link to a profile", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(victim.c_str());
        if (!c.dangling) root_.write("victim.json", theirs);
        // Writing and then removing the file leaves the directories in place with the name free,
        // which symlink needs; on the second pass it also clears the profile left by the first.
        root_.write("tmp/NDI6/ndi6-config.v1.json", "");
        ASSERT_EQ(std::remove(path.c_str()), 0);
        ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
        // A dangling link tells writing through it apart from replacing it: following the link
        // would create victim.json. In the other case the target already exists, so its unchanged
        // text is the evidence.
        if (c.dangling) {
            EXPECT_EQ(ndi_profile_make_default(kNdiProfilePath), 1);
            EXPECT_FALSE(root_.exists("victim.json"));
            EXPECT_EQ(profile(), theirs);
        } else {
            EXPECT_EQ(NDI_Dev_Set_Machine_Name(&ctrl_, "Studio C"), 1);
            EXPECT_EQ(root_.read("victim.json"), theirs);
            EXPECT_NE(profile().find("Studio C"), std::string::npos);
        }
        // lstat looks at the name itself; stat would follow a link and report the regular file at
        // its end.
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }
}

TEST_F(NdiDev, GroupsReadPublicWithoutTheMember) {
    root_.write("tmp/NDI6/ndi6-config.v1.json", "{\"ndi\": {\"machinename\": \"x\"}}");
    // The send buffer has exactly 7 bytes, the six letters of Public and the NUL, so this also
    // checks the smallest buffer that can work.
    char send[7] = {}, recv[32] = {};
    EXPECT_EQ(NDI_Dev_Get_Groups(&ctrl_, send, sizeof send, recv, sizeof recv), 1);
    EXPECT_STREQ(send, "Public");
    EXPECT_STREQ(recv, "Public");
}

TEST_F(NdiDev, ProfileThatIsNotJsonChangesNothing) {
    // Three ways to be wrong: text that does not parse, an ndi member that is no object, and a top
    // level that is no object. For each, both setters and the getter answer 0 and the file stays
    // equal byte for byte.
    const struct {
        const char* name;
        std::string text;
    } profiles[] = {
        {"not json", "this is not json"},
        {"no ndi object", "{\"ndi\": 5}"},
        {"array", "[1, 2]"},
    };
    for (const auto& p : profiles) {
        root_.write("tmp/NDI6/ndi6-config.v1.json", p.text);
        char buffer[64] = {};
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(NDI_Dev_Set_Machine_Name(&ctrl_, "x"), 0) << p.name;
        EXPECT_EQ(NDI_Dev_Get_Machine_Name(&ctrl_, buffer, sizeof buffer), 0) << p.name;
        EXPECT_EQ(NDI_Dev_Set_Discovery(&ctrl_, 1, "10.0.0.5"), 0) << p.name;
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(profile(), p.text) << p.name;
        EXPECT_NE(out.find("[Error] The profile format error"), std::string::npos) << p.name;
    }
    // A "networks" member of another type is reported, not trusted.
    root_.write("tmp/NDI6/ndi6-config.v1.json", "{\"ndi\": {\"networks\": 3}}");
    EXPECT_EQ(NDI_Dev_Set_Discovery(&ctrl_, 1, "10.0.0.5"), 0);
    EXPECT_EQ(profile(), "{\"ndi\": {\"networks\": 3}}");
}

TEST_F(NdiDev, ProfilesOf2048BytesOrMoreAreRefused) {
    // Read: a file of 2048 bytes is not taken.
    std::string big = "{\"ndi\": {\"machinename\": \"" + std::string(2048, 'm') + "\"}}";
    root_.write("tmp/NDI6/ndi6-config.v1.json", big);
    char buffer[64] = {};
    // The wrapper around the 2048 letters adds 28 bytes, so the file has 2076 and is over the
    // limit. The set fails too, since a change starts from the stored profile, and the file is
    // left as it was.
    EXPECT_EQ(NDI_Dev_Get_Machine_Name(&ctrl_, buffer, sizeof buffer), 0);
    EXPECT_EQ(NDI_Dev_Set_Machine_Name(&ctrl_, "x"), 0);
    EXPECT_EQ(profile(), big);
    // Written: a change that would pass 2047 bytes leaves the file as it was.
    root_.write("tmp/NDI6/ndi6-config.v1.json", kNdiHxConfigText);
    const std::string before = profile();
    const std::string long_name(1800, 'n');
    EXPECT_EQ(NDI_Dev_Set_Machine_Name(&ctrl_, long_name.c_str()), 0);
    EXPECT_EQ(profile(), before);
}

TEST_F(NdiDev, NamesAreBoundedAndSourceNamesDefault) {
    NdiDevEncodeParams p = encode_params(14);
    p.source_name[0] = 0;
    ASSERT_EQ(NDI_Dev_Create(&ctrl_, 0, &p, nullptr), 1);
    char name[16] = {};
    EXPECT_EQ(NDI_Dev_Get_Name(&ctrl_, name, sizeof name), 1);
    EXPECT_STREQ(name, "NDI Default");
    // NDI Default has 11 characters and needs 12 bytes with its NUL.
    EXPECT_EQ(NDI_Dev_Get_Name(&ctrl_, name, 11), 0);
    EXPECT_EQ(NDI_Dev_Set_Name(&ctrl_, ""), 0);
    EXPECT_EQ(NDI_Dev_Set_Name(&ctrl_, std::string(129, 'a').c_str()), 0);
    EXPECT_EQ(NDI_Dev_Set_Name(&ctrl_, "cam"), 1);
}

// Hands out prepared units; each request gets the next one.
struct Feed {
    // The feed is global because the frame callback gets no user pointer, just the request. Tests
    // fill it before NDI_Dev_Start, since the device's video thread reads it from then on without
    // a lock.
    std::vector<testing_support::Unit> units;
    size_t next = 0;
    std::vector<double> fps;  // per unit
} g_feed;

int feed_video(NdiDevFrameRequest* request) {
    if (g_feed.next >= g_feed.units.size()) return 0;
    const size_t i = g_feed.next++;
    const auto& u = g_feed.units[i];
    std::memcpy(request->data, u.data(), u.size());
    request->data_size = static_cast<int32_t>(u.size());
    // Byte 4 follows the four-byte start code: 0x67 & 0x0F is 7, an SPS, and marks a key unit;
    // 0x41 gives 1. Units of 4 bytes or fewer have no such byte, so the size is tested first.
    request->key = u.size() > 4 && (u[4] & 0x0F) == 7;
    if (request->key && request->extra) {
        std::memcpy(request->extra, "\x01\x02\x03", 3);
        request->extra_size = 3;
    }
    request->width = 1280;
    request->height = 720;
    request->fps = i < g_feed.fps.size() ? g_feed.fps[i] : 0;
    request->dts = request->pts = static_cast<int64_t>(i) * 33;
    return 1;
}

TEST_F(NdiDev, EncodeSendsCompressedUnitsSynchronouslyAndKeepsTheRateOnZero) {
    g_feed = Feed{};
    g_feed.units = {{0, 0, 0, 1, 0x67, 1, 2}, {0, 0, 0, 1, 0x41, 3}, {0, 0, 0, 1, 0x41, 4}};
    // The first 0 leaves the 30 from encode_params in force, 29.97 switches to 2997 / 100, and the
    // last 0 keeps that.
    g_feed.fps = {0, 29.97, 0};
    NdiDevEncodeParams p = encode_params(14);
    p.video_callback = feed_video;
    ASSERT_EQ(NDI_Dev_Create(&ctrl_, 0, &p, nullptr), 1);
    ASSERT_EQ(NDI_Dev_Start(&ctrl_, 0, nullptr), 1);
    ASSERT_TRUE(ndi_sim::wait_for_calls("NDIlib_send_send_video_scatter", 3, 5000));
    NDI_Dev_Stop(&ctrl_);
    const auto sends = ndi_sim::calls_of("NDIlib_send_send_video_scatter");
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[0].frame_rate_n, 30);
    EXPECT_EQ(sends[0].frame_rate_d, 1);
    EXPECT_EQ(sends[1].frame_rate_n, 2997);
    EXPECT_EQ(sends[1].frame_rate_d, 100);
    EXPECT_EQ(sends[2].frame_rate_n, 2997);  // 0 keeps the rate
    EXPECT_EQ(sends[0].flags, 1u);
    EXPECT_EQ(sends[0].extra, (std::vector<uint8_t>{1, 2, 3}));  // key unit with extra data
    EXPECT_EQ(sends[1].flags, 0u);
    EXPECT_EQ(sends[1].block_count, 2);
    EXPECT_EQ(sends[0].frame_fourcc, kNdiFourccH264);
    EXPECT_TRUE(ndi_sim::violations().empty());
    EXPECT_EQ(ndi_sim::live_senders(), 0);
}

TEST_F(NdiDev, FrameLimitEndsTheVideoThreadUntilARestart) {
    g_feed = Feed{};
    g_feed.units.assign(10, {0, 0, 0, 1, 0x41, 3});
    NdiDevEncodeParams p = encode_params(14);
    p.video_callback = feed_video;
    ASSERT_EQ(NDI_Dev_Create(&ctrl_, 0, &p, nullptr), 1);
    ASSERT_EQ(NDI_Dev_Start(&ctrl_, 4, nullptr), 1);
    ASSERT_TRUE(ndi_sim::wait_for_calls("NDIlib_send_send_video_scatter", 4, 5000));
    // Waits 300 ms for a fifth send that must not come; six units are still in the feed, so the
    // limit of 4 and not a lack of units ends the sending.
    ASSERT_FALSE(ndi_sim::wait_for_calls("NDIlib_send_send_video_scatter", 5, 300));
    // A restart runs without the limit (the stop cleared it): the rest of the units go out.
    EXPECT_EQ(NDI_Dev_Restart(&ctrl_), 1);
    EXPECT_TRUE(ndi_sim::wait_for_calls("NDIlib_send_send_video_scatter", 10, 5000));
    EXPECT_EQ(ndi_sim::call_count("NDIlib_send_destroy"), 1u);
}

// A plain-frame source with a 1 kHz tone, or silence.
bool g_tone = true;

// The callbacks deliver at about the media's own pace (the network does not clock senders).
bool due(std::chrono::steady_clock::time_point& last, int ms) {
    // The stored time starts at the clock's zero, so the first call is due at once. A call that
    // comes too early leaves it alone and returns without sleeping, so the device thread is not
    // held up in the callback.
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(ms)) return false;
    last = now;
    return true;
}

int plain_video(NdiDevFrameRequest* request) {
    static std::chrono::steady_clock::time_point last;
    if (!due(last, 33)) return 0;
    request->data_size = 320 * 240 * 4;
    request->width = 320;
    request->height = 240;
    return 1;
}

int plain_audio(NdiDevFrameRequest* request) {
    static std::chrono::steady_clock::time_point last;
    if (!due(last, 21)) return 0;
    auto* samples = reinterpret_cast<float*>(request->data);
    // The samples are planar: 1024 floats of channel 0, then 1024 of channel 1, 8192 bytes
    // together. At 48000 Hz a 1 kHz sine repeats after 48 samples, and one block lasts about 21.3
    // ms, close to the 21 ms pace above.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            samples[c * 1024 + i] = g_tone ? std::sin(2 * M_PI * 1000 * i / 48000.0f) : 0.0f;
    request->data_size = 1024 * 2 * 4;
    request->sample_rate = 48000;
    return 1;
}

TEST_F(NdiDev, DecodeStoresH264FromTheStartCodeThatFfmpegDecodes) {
    // The programme's sender is the source: every unit a key unit, so that any captured one
    // decodes on its own.
    struct Lookup {
        static int fn(const char*, std::string& a) {
            a = "192.0.2.7";
            return 0;
        }
    };
    // The fixed address ends up in the source name, which makes both the name check and the search
    // by a part of it repeatable. The hook is not tied to the fixture, so the test sets it back to
    // null at the end.
    ndi_hx_set_address_lookup(Lookup::fn);
    cfg_common_t& common = config_ctrl::instance()->cfg_common;
    common.wight = 320;
    common.height = 240;
    common.fps = 30;
    std::string address;
    ndi_push_start(address);
    ASSERT_TRUE(wait_until([] { return ndi_tx_status() == 1; }));

    NdiDevDecodeParams d{5, 0};
    ASSERT_EQ(NDI_Dev_Create(&ctrl_, 1, nullptr, &d), 1);
    NdiDevSourceEntry sources[4];
    EXPECT_EQ(NDI_Dev_Find_Sources(&ctrl_, 2000, sources, 4), 1);
    EXPECT_STREQ(sources[0].name, "PEMO-DAX-192.0.2.7");
    ASSERT_EQ(NDI_Dev_Start(&ctrl_, 0, "192.0.2.7"), 1);  // found by a part of its name

    const auto units = testing_support::make_h264_units(320, 240, 30, 40, 1);
    ASSERT_EQ(units.size(), 40u);
    std::vector<uint8_t> stored;
    int frames = 0;
    // Each push is followed by one read of up to 400 ms. Not every unit has to arrive, so an empty
    // answer is passed over, and five stored frames out of 40 are enough. The bytes are copied
    // before the release, because the slot goes back to the device with it.
    for (const auto& u : units) {
        ndi_tx_push_video(u.data(), static_cast<uint32_t>(u.size()), 320, 240, 0);
        if (NdiDevVideoSlot* slot = NDI_Dev_Get_Video(&ctrl_, 400)) {
            ASSERT_GE(slot->size, 5);
            // The slot begins right at the start code of the SPS, with nothing in front; this is
            // what lets the slots be joined into one plain H264 stream.
            EXPECT_EQ(std::vector<uint8_t>(slot->data, slot->data + 5),
                      (std::vector<uint8_t>{0, 0, 0, 1, 0x67}));
            EXPECT_EQ(slot->format, 14);
            EXPECT_EQ(slot->width, 320);
            stored.insert(stored.end(), slot->data, slot->data + slot->size);
            ++frames;
            NDI_Dev_Release_Video(&ctrl_);
        }
    }
    EXPECT_GE(frames, 5);
    // The source sends compressed audio only: the synchroniser decodes it, so its sound (not
    // silence) reaches a slot.
    const auto aac = testing_support::make_aac_frames(1000, 5);
    for (const auto& f : aac)
        ndi_tx_push_audio(f.data(), static_cast<int32_t>(f.size()));
    NdiDevAudioSlot* sound = NDI_Dev_Get_Audio(&ctrl_, 2000);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->channels, 2);
    ASSERT_GT(sound->size, 0);
    EXPECT_TRUE(std::any_of(sound->data, sound->data + sound->size, [](uint8_t b) { return b; }));
    EXPECT_EQ(NDI_Dev_Release_Audio(&ctrl_), 1);
    NDI_Dev_Stop(&ctrl_);
    ndi_push_stop();
    ndi_hx_set_address_lookup(nullptr);

    const std::string path = root_.path() + "/stored.h264";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // ffmpeg opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.data()),
               static_cast<std::streamsize>(stored.size()));
    std::string errors;
    EXPECT_TRUE(testing_support::ffmpeg_decodes_cleanly(path, &errors)) << errors;
    EXPECT_EQ(testing_support::ffprobe(path).video_codec, "h264");
}

TEST_F(NdiDev, DecodeStoresSoundAndNeverSilence) {
    for (bool tone : {true, false}) {
        ndi_sim::reset();
        g_tone = tone;
        NdiDevEncodeParams p = encode_params(7);  // plain frames: plain audio
        std::strcpy(p.source_name, "tone");
        p.video_callback = plain_video;
        p.audio_callback = plain_audio;
        ASSERT_EQ(NDI_Dev_Create(&other_, 0, &p, nullptr), 1);
        ASSERT_EQ(NDI_Dev_Start(&other_, 0, nullptr), 1);
        // Waiting for sent audio in both passes means that a missing slot in the silent pass comes
        // from the silence and not from a sender that has not begun.
        ASSERT_TRUE(ndi_sim::wait_for_calls("NDIlib_send_send_audio_v2", 2, 5000));
        NdiDevDecodeParams d{1, 0};
        ASSERT_EQ(NDI_Dev_Create(&ctrl_, 1, nullptr, &d), 1);
        NdiDevSourceEntry sources[4];
        ASSERT_EQ(NDI_Dev_Find_Sources(&ctrl_, 2000, sources, 4), 1);
        ASSERT_EQ(NDI_Dev_Start(&ctrl_, 0, "tone"), 1);
        NdiDevAudioSlot* slot = NDI_Dev_Get_Audio(&ctrl_, 1000);
        NdiDevVideoSlot* picture = NDI_Dev_Get_Video(&ctrl_, 1000);
        ASSERT_NE(picture, nullptr);  // plain frames are stored by their lines
        EXPECT_EQ(picture->format, 7);
        EXPECT_EQ(picture->size, 240 * 320 * 4);
        EXPECT_EQ(NDI_Dev_Release_Video(&ctrl_), 1);
        if (tone) {
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(slot->channels, 2);
            EXPECT_EQ(slot->samples, 1024);
            EXPECT_EQ(NDI_Dev_Release_Audio(&ctrl_), 1);
        } else {
            EXPECT_EQ(slot, nullptr);
        }
        NDI_Dev_Destroy(&ctrl_);
        NDI_Dev_Destroy(&other_);
    }
}

TEST_F(NdiDev, ExactSourceNameWinsOverAPartialOne) {
    std::vector<NDIlib_send_instance_t> senders;
    // The name cam 12 contains cam 1 and is created first, so a match by part of the name could
    // pick the wrong one.
    for (const char* name : {"cam 12", "cam 1"}) {
        NDIlib_send_create_t create;
        create.p_ndi_name = name;
        senders.push_back(NDIlib_send_create_v2(&create, nullptr));
        ASSERT_NE(senders.back(), nullptr);
    }
    NdiDevDecodeParams d{5, 0};
    ASSERT_EQ(NDI_Dev_Create(&ctrl_, 1, nullptr, &d), 1);
    NdiDevSourceEntry sources[4];
    ASSERT_EQ(NDI_Dev_Find_Sources(&ctrl_, 1000, sources, 4), 2);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(NDI_Dev_Start(&ctrl_, 0, "cam 1"), 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("NDI connecting to cam 1\n"), std::string::npos) << out;
    NDI_Dev_Destroy(&ctrl_);
    // Not found, and no search before the start.
    ASSERT_EQ(NDI_Dev_Create(&ctrl_, 1, nullptr, &d), 1);
    // The senders are still up, but a new device has no list until NDI_Dev_Find_Sources has run,
    // so the start fails. After the search, a name that no source contains fails as well.
    EXPECT_EQ(NDI_Dev_Start(&ctrl_, 0, "cam 1"), -1);
    ASSERT_EQ(NDI_Dev_Find_Sources(&ctrl_, 1000, sources, 4), 2);
    EXPECT_EQ(NDI_Dev_Start(&ctrl_, 0, "studio"), -1);
    // These senders were made directly on the network and belong to the test; the fixture destroys
    // just its two controls.
    for (NDIlib_send_instance_t s : senders)
        NDIlib_send_destroy(s);
}

TEST_F(NdiDev, SearchNeedsDecodeModeAndAnArray) {
    NdiDevEncodeParams p = encode_params(14);
    ASSERT_EQ(NDI_Dev_Create(&ctrl_, 0, &p, nullptr), 1);
    NdiDevSourceEntry sources[2];
    EXPECT_EQ(NDI_Dev_Find_Sources(&ctrl_, 10, sources, 2), -1);
    NdiDevDecodeParams d{5, 0};
    // Creating again on the same control turns it from encode to decode mode without a destroy in
    // between, so the refusals below come from the arguments alone.
    ASSERT_EQ(NDI_Dev_Create(&ctrl_, 1, nullptr, &d), 1);
    EXPECT_EQ(NDI_Dev_Find_Sources(&ctrl_, 10, nullptr, 2), -1);
    EXPECT_EQ(NDI_Dev_Find_Sources(&ctrl_, 10, sources, 0), -1);
    EXPECT_EQ(NDI_Dev_Find_Sources(&ctrl_, 10, sources, 256), -1);
    EXPECT_EQ(NDI_Dev_Get_Video(&ctrl_, 0), nullptr);  // not running
}

}  // namespace
