// Source folders of the in-process NDI network: listing, cutting the stream, WAV audio, the
// colour format 100 pictures, mute and creation failures.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ndi/ndi_lib.h"
#include "platform/ndi/ndi_sim.h"
#include "platform/ndi/ndi_sim_sources.h"
#include "platform/testing/sandbox.h"

namespace {

using ndi_sim::detail::read_wav;
using ndi_sim::detail::split_access_units;

// Checks folder sources from raw bytes up to the NDI calls. The stream cutter and the WAV reader
// get hand-made buffers, while the fixture tests build whole folders in a sandbox root and go
// through finder, receiver and frame synchroniser as a client would. Helpers write a WAV image and
// move a finished folder into place; a test then waits on a finder for the folder to be noticed
// before it connects. Simulator state is shared by the whole process, so the fixture resets it
// around each test.
std::string wav(const std::vector<int16_t>& samples, int channels) {
    // read_wav() ignores the RIFF size, so filler digits do. With this layout the sample rate
    // lands at byte 24, where a test below patches it.
    std::string out = "RIFF0000WAVEfmt ";
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(48000, 4);
    put(48000 * 2 * channels, 4);
    put(2 * channels, 2);
    put(16, 2);
    out += "data";
    put(static_cast<uint32_t>(samples.size() * 2), 4);
    // Samples are two's complement, low byte first: -1000 is written as 18 FC.
    for (int16_t s : samples)
        put(static_cast<uint16_t>(s), 2);
    return out;
}

// The folder is filled outside the scanned directory and then renamed, so a rescan never meets it
// half written. The rename also takes the staging folder away, so the next call starts with an
// empty one. A non-empty folder already at the target makes the rename throw.
void make_source(const std::string& root, const std::string& folder,
                 const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string staging = root + "/staging";
    std::filesystem::create_directories(staging);
    for (const auto& [name, text] : files)
        std::ofstream(staging + "/" + name, std::ios::binary) << text;
    std::filesystem::create_directories(root + "/var/ndi/sources");
    std::filesystem::rename(staging, root + "/var/ndi/sources/" + folder);
}

TEST(NdiSimSourcesTest, StreamsAreCutAtDelimitersOrAtFirstSlices) {
    const std::vector<uint8_t> with_aud = {0,    0, 0,    1, 9, 0xF0, 0,    0,   0, 1,
                                           0x67, 1, 0,    0, 1, 0x65, 0x88, 0,   0, 0,
                                           1,    9, 0xF0, 0, 0, 1,    0x41, 0x9A};
    const auto units = split_access_units(with_aud, false);
    ASSERT_EQ(units.size(), 2u);
    // The first unit runs up to the second delimiter's four-byte start code at byte 17, so
    // delimiter, parameter set and slice stay together.
    EXPECT_EQ(units[0].size(), 17u);
    EXPECT_EQ(units[1][4], 9);  // the delimiter is kept
    // No delimiters: a new unit at each first slice, with the parameter sets before it.
    const std::vector<uint8_t> plain = {0, 0, 1, 0x67, 1, 0, 0, 1, 0x65, 0x88, 0, 0, 1, 0x41, 0x80,
                                        0, 0, 1, 0x06, 5, 0, 0, 1, 0x41, 0x80, 0, 0, 1, 0x41, 0x40};
    // Cuts fall at bytes 0, 10 and 15: the first slice at 10 opens the second unit, and the one at
    // 20 opens the third, whose cut moves back to the 0x06 unit at 15.
    const auto cut = split_access_units(plain, false);
    ASSERT_EQ(cut.size(), 3u);  // the last slice (first_mb != 0) joins the third unit
    EXPECT_EQ(cut[2][3], 0x06);
    EXPECT_TRUE(split_access_units({1, 2, 3}, false).empty());
}

TEST(NdiSimSourcesTest, OnlySixteenBitWavAt48kHzIsRead) {
    std::vector<int16_t> samples;
    int channels = 0;
    const std::string good = wav({1, 2, 3, 4}, 2);
    EXPECT_TRUE(read_wav(std::vector<uint8_t>(good.begin(), good.end()), &samples, &channels));
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(samples, (std::vector<int16_t>{1, 2, 3, 4}));
    std::string other_rate = good;
    // 48000 is 0xBB80 and 44100 is 0xAC44, so patching the two low bytes is enough to change the
    // rate.
    other_rate[24] = 0x44;  // 44100 Hz
    other_rate[25] = static_cast<char>(0xAC);
    EXPECT_FALSE(
        read_wav(std::vector<uint8_t>(other_rate.begin(), other_rate.end()), &samples, &channels));
    // Thirty bytes end inside the `fmt ` body: only 10 of its 16 bytes are there, so it is not
    // taken as a format and the walk stops.
    const std::string cut = good.substr(0, 30);
    EXPECT_FALSE(read_wav(std::vector<uint8_t>(cut.begin(), cut.end()), &samples, &channels));
}

// root_ is constructed before SetUp() and destroyed after TearDown(), so both resets run while the
// sandbox exists. Tests destroy receiver_ themselves, after the synchroniser made from it.
class NdiSimFolderTest : public ::testing::Test {
  protected:
    void SetUp() override { ndi_sim::reset(); }
    void TearDown() override {
        // Mutes go by name and these tests share one name, so a mute left behind could silence a
        // later test.
        ndi_sim::set_source_mute("Folder Cam", false);
        ndi_sim::reset();
    }
    // Sets receiver_ and returns a synchroniser on it; the caller destroys both. The source
    // carries no address, so the name alone has to pick it.
    NDIlib_framesync_instance_t connect(int color_format) {
        NDIlib_recv_create_v3_t settings;
        settings.color_format = color_format;
        receiver_ = NDIlib_recv_create_v4(&settings, nullptr);
        NDIlib_source_t source{"Folder Cam", nullptr};
        NDIlib_recv_connect(receiver_, &source);
        return NDIlib_framesync_create(receiver_);
    }
    testing_support::SandboxRoot root_;
    NDIlib_recv_instance_t receiver_ = nullptr;
};

TEST_F(NdiSimFolderTest, AFolderIsListedAndServesAudioVideoAndMute) {
    // The finder is made before the folder, so the folder's arrival is what ends the wait.
    NDIlib_find_instance_t finder = NDIlib_find_create_v3(nullptr);
    ASSERT_NE(finder, nullptr);
    make_source(root_.path(), "cam",
                {{"name", "Folder Cam\n"},
                 {"address", "192.0.2.9:5961\n"},
                 {"size", "32x16\n"},
                 {"audio.wav", wav({1000, -1000, 2000, -2000}, 2)}});
    ASSERT_TRUE(NDIlib_find_wait_for_sources(finder, 3000));  // a new folder is a change
    uint32_t count = 0;
    // The list belongs to the finder, so its strings are checked before the finder is destroyed.
    const NDIlib_source_t* list = NDIlib_find_get_current_sources(finder, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(list[0].p_ndi_name, "Folder Cam");
    EXPECT_STREQ(list[0].p_url_address, "192.0.2.9:5961");
    NDIlib_find_destroy(finder);

    // There is no video.h264 here: the width of 32 comes from the `size` file.
    NDIlib_framesync_instance_t sync = connect(100);
    NDIlib_video_frame_v2_t video;
    NDIlib_framesync_capture_video(sync, &video, 1);
    EXPECT_EQ(video.FourCC, ndi_fourcc('U', 'Y', 'V', 'Y'));
    EXPECT_EQ(video.xres, 32);
    NDIlib_framesync_free_video(sync, &video);

    NDIlib_audio_frame_v2_t audio;
    // Four samples are asked of a clip of two frames, so the left plane is 1000, 2000, 1000, 2000.
    // Four floats make the stride of 16 bytes, which puts the right plane at index 4.
    NDIlib_framesync_capture_audio_v2(sync, &audio, 48000, 2, 4);
    ASSERT_EQ(audio.channel_stride_in_bytes, 16);
    EXPECT_FLOAT_EQ(audio.p_data[0], 1000 / 32768.0f);
    EXPECT_FLOAT_EQ(audio.p_data[4], -1000 / 32768.0f);  // right plane
    EXPECT_FLOAT_EQ(audio.p_data[2], 1000 / 32768.0f);   // looped
    NDIlib_framesync_free_audio_v2(sync, &audio);
    ndi_sim::set_source_mute("Folder Cam", true);
    // A mute zeroes the samples but keeps the layout, so the stride is still 16.
    NDIlib_framesync_capture_audio_v2(sync, &audio, 48000, 2, 4);
    ASSERT_EQ(audio.channel_stride_in_bytes, 16);
    EXPECT_EQ(audio.p_data[0], 0.0f);
    NDIlib_framesync_free_audio_v2(sync, &audio);
    NDIlib_framesync_destroy(sync);
    NDIlib_recv_destroy(receiver_);
}

// Two sources of one name are listed each with its own address, a receiver connected to one gets
// that one's pictures, and a source whose folder goes away stops sending.
TEST_F(NdiSimFolderTest, SameNamesKeepTheirAddressesAndARemovedSourceStopsSending) {
    make_source(root_.path(), "a",
                {{"name", "Folder Cam\n"}, {"address", "10.0.0.1:5961\n"}, {"size", "32x16\n"}});
    // The picture sizes differ, so the captured width tells which of the two sources the receiver
    // got.
    make_source(root_.path(), "b",
                {{"name", "Folder Cam\n"}, {"address", "10.0.0.2:5961\n"}, {"size", "64x48\n"}});
    NDIlib_find_instance_t finder = NDIlib_find_create_v3(nullptr);
    ASSERT_NE(finder, nullptr);
    ASSERT_TRUE(NDIlib_find_wait_for_sources(finder, 3000));
    uint32_t count = 0;
    const NDIlib_source_t* list = NDIlib_find_get_current_sources(finder, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(list[0].p_url_address, "10.0.0.1:5961");
    EXPECT_STREQ(list[1].p_url_address, "10.0.0.2:5961");

    NDIlib_recv_create_v3_t settings;
    settings.color_format = 100;
    receiver_ = NDIlib_recv_create_v4(&settings, nullptr);
    // Name and address both come from the list entry, which is the finder's own, so the finder has
    // to live until this call is done.
    NDIlib_recv_connect(receiver_, &list[1]);
    NDIlib_framesync_instance_t sync = NDIlib_framesync_create(receiver_);
    NDIlib_video_frame_v2_t video;
    NDIlib_framesync_capture_video(sync, &video, 1);
    EXPECT_EQ(video.xres, 64);
    EXPECT_NE(video.p_data, nullptr);
    NDIlib_framesync_free_video(sync, &video);

    std::filesystem::remove_all(root_.path() + "/var/ndi/sources/b");
    // Rescans of one root are at least 100 ms apart, so the removal may show only after several
    // captures. Each round frees its frame, the empty one too.
    EXPECT_TRUE(testing_support::wait_until([&] {
        NDIlib_framesync_capture_video(sync, &video, 1);
        const bool gone = video.p_data == nullptr;
        NDIlib_framesync_free_video(sync, &video);
        return gone;
    }));
    ASSERT_TRUE(NDIlib_find_wait_for_sources(finder, 3000));  // the list changed
    list = NDIlib_find_get_current_sources(finder, &count);
    // Sources are kept by folder path, so removing one leaves the other of the same name listed.
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(list[0].p_url_address, "10.0.0.1:5961");
    NDIlib_find_destroy(finder);
    NDIlib_framesync_destroy(sync);
    NDIlib_recv_destroy(receiver_);
}

TEST_F(NdiSimFolderTest, NoWavMeansStrideZeroAndCreationsCanFail) {
    make_source(root_.path(), "cam", {{"name", "Folder Cam\n"}});
    NDIlib_find_instance_t finder = NDIlib_find_create_v3(nullptr);
    NDIlib_find_wait_for_sources(finder, 1000);
    NDIlib_find_destroy(finder);
    NDIlib_framesync_instance_t sync = connect(303);
    NDIlib_audio_frame_v2_t audio;
    // Without audio.wav the stride is 0 although two channels were asked for, which sets this case
    // apart from a muted source.
    NDIlib_framesync_capture_audio_v2(sync, &audio, 48000, 2, 1024);
    EXPECT_EQ(audio.channel_stride_in_bytes, 0);
    NDIlib_framesync_free_audio_v2(sync, &audio);
    NDIlib_video_frame_v2_t video;
    NDIlib_framesync_capture_video(sync, &video, 1);
    EXPECT_EQ(video.p_data, nullptr);  // no stream, nothing compressed to hand out
    NDIlib_framesync_free_video(sync, &video);
    NDIlib_framesync_destroy(sync);
    NDIlib_recv_destroy(receiver_);

    // A count of 1 covers one creation: the first finder is null and the next one works again.
    ndi_sim::force_null_finder(1);
    ndi_sim::force_null_receiver(1);
    EXPECT_EQ(NDIlib_find_create_v3(nullptr), nullptr);
    NDIlib_recv_create_v3_t settings;
    EXPECT_EQ(NDIlib_recv_create_v4(&settings, nullptr), nullptr);
    NDIlib_find_instance_t again = NDIlib_find_create_v3(nullptr);
    EXPECT_NE(again, nullptr);
    NDIlib_find_destroy(again);
}

}  // namespace
