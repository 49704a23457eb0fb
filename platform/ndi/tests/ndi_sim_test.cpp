// The in-process NDI network: sources, finders, frame synchronisers, the dump files and the
// contract checks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ndi/ndi_lib.h"
#include "platform/ndi/ndi_sim.h"
#include "platform/testing/sandbox.h"

namespace {

// The blocks and sizes that scatter() hands out are arrays inside this object and point at its
// header and vectors. A Video must therefore stay alive, unmoved and unchanged for as long as the
// list made from it is in use.
struct Video {
    NDIlib_compressed_packet_t header{};
    std::vector<uint8_t> data;
    std::vector<uint8_t> extra;
    const uint8_t* blocks[4] = {};
    int sizes[4] = {};
    NDIlib_scatter_list_t scatter() {
        int n = 0;
        blocks[n] = reinterpret_cast<const uint8_t*>(&header);
        sizes[n++] = 44;
        blocks[n] = data.data();
        sizes[n++] = static_cast<int>(data.size());
        // An empty extra gets no entry, so the list has two or three blocks before its end mark.
        // With the null block that is four at most, exactly what the arrays hold.
        if (!extra.empty()) {
            blocks[n] = extra.data();
            sizes[n++] = static_cast<int>(extra.size());
        }
        // The null block is what ends the list; no count is passed beside it.
        blocks[n] = nullptr;
        sizes[n] = 0;
        return {blocks, sizes};
    }
};

Video compressed(std::vector<uint8_t> data, uint32_t fourcc, std::vector<uint8_t> extra = {}) {
    Video v;
    v.data = std::move(data);
    v.extra = std::move(extra);
    // The two sizes come from v's vectors, since the parameters have been moved from by now. They
    // must agree with the blocks that scatter() lists after the header.
    v.header = {44,
                fourcc,
                0,
                0,
                0,
                1,
                static_cast<uint32_t>(v.data.size()),
                static_cast<uint32_t>(v.extra.size())};
    return v;
}

NDIlib_send_instance_t make_sender(const char* name) {
    NDIlib_send_create_t create;
    create.p_ndi_name = name;
    return NDIlib_send_create_v2(&create, "{}");
}

// The sandbox member is built before SetUp runs, so the simulator is reset with the test's own
// root already in place. Senders, call counts and violations of an earlier test then do not reach
// the next one.
class NdiSim : public ::testing::Test {
  protected:
    void SetUp() override { ndi_sim::reset(); }
    testing_support::SandboxRoot root_;
};

TEST_F(NdiSim, SendersAreSourcesThatFindersListAndSynchronisersPlay) {
    NDIlib_send_instance_t a = make_sender("studio A");
    NDIlib_find_create_t find_create;
    NDIlib_find_instance_t finder = NDIlib_find_create_v3(&find_create);
    // The sender already exists, so its appearance is the first change this finder reports. The
    // second wait below sees the same list and has to run out its 20 ms.
    EXPECT_TRUE(NDIlib_find_wait_for_sources(finder, 1000));
    uint32_t count = 0;
    const NDIlib_source_t* sources = NDIlib_find_get_current_sources(finder, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(sources[0].p_ndi_name, "studio A");
    EXPECT_FALSE(NDIlib_find_wait_for_sources(finder, 20));  // nothing changed

    NDIlib_recv_create_v3_t recv_create;
    NDIlib_recv_instance_t receiver = NDIlib_recv_create_v4(&recv_create, nullptr);
    // The entry belongs to the finder's list, so it is used here, before the list is fetched again
    // at the end of the test.
    NDIlib_recv_connect(receiver, &sources[0]);
    NDIlib_framesync_instance_t fs = NDIlib_framesync_create(receiver);
    NDIlib_video_frame_v2_t frame;
    NDIlib_framesync_capture_video(fs, &frame, kNdiFrameFormatProgressive);
    EXPECT_EQ(frame.p_data, nullptr);  // nothing sent yet
    NDIlib_framesync_free_video(fs, &frame);

    // Seven bytes: a four-byte start code and a three-byte unit. The captured frame must hold the
    // 44-byte header followed by these, 51 in all, which is why the comparison starts at offset
    // 44.
    Video v = compressed({0, 0, 0, 1, 0x67, 5, 6}, kNdiFourccH264);
    NDIlib_video_frame_v2_t desc;
    desc.xres = 640;
    desc.yres = 360;
    desc.frame_rate_N = 25;
    const NDIlib_scatter_list_t scatter = v.scatter();
    NDIlib_send_send_video_scatter(a, &desc, &scatter);
    NDIlib_framesync_capture_video(fs, &frame, kNdiFrameFormatProgressive);
    ASSERT_NE(frame.p_data, nullptr);
    EXPECT_EQ(frame.FourCC, kNdiFourccH264);
    EXPECT_EQ(frame.xres, 640);
    EXPECT_EQ(frame.data_size_in_bytes, 44 + 7);  // header and unit as sent
    EXPECT_EQ(std::memcmp(frame.p_data + 44, v.data.data(), v.data.size()), 0);
    // Kept before the frame is freed, to show that a capture with nothing new sent repeats the
    // last frame instead of returning an empty one.
    const int64_t first = frame.timestamp;
    NDIlib_framesync_free_video(fs, &frame);
    NDIlib_framesync_capture_video(fs, &frame, kNdiFrameFormatProgressive);
    EXPECT_EQ(frame.timestamp, first);  // the same frame again
    NDIlib_framesync_free_video(fs, &frame);

    NDIlib_audio_frame_v2_t audio;
    // The stride is one channel's length in bytes: 256 samples of 4-byte floats make 1024,
    // whatever the number of channels.
    NDIlib_framesync_capture_audio_v2(fs, &audio, 48000, 2, 256);
    ASSERT_NE(audio.p_data, nullptr);
    EXPECT_EQ(audio.channel_stride_in_bytes, 1024);
    EXPECT_EQ(audio.p_data[0], 0.0f);  // silence: no plain audio was sent
    NDIlib_framesync_free_audio_v2(fs, &audio);

    NDIlib_send_destroy(a);
    // A source that goes away counts as a change too, so this wait succeeds although the list is
    // now empty.
    EXPECT_TRUE(NDIlib_find_wait_for_sources(finder, 1000));
    NDIlib_find_get_current_sources(finder, &count);
    EXPECT_EQ(count, 0u);
    // Torn down in reverse order of creation: the synchroniser was made from the receiver and goes
    // first.
    NDIlib_framesync_destroy(fs);
    NDIlib_recv_destroy(receiver);
    NDIlib_find_destroy(finder);
    EXPECT_TRUE(ndi_sim::violations().empty());
}

TEST_F(NdiSim, DumpIsFreshPerCreateWithAdtsAudio) {
    // Two runs under one name, the first sending bytes of 0 and the second bytes of 1. The file
    // must end as 100 ones; a create that appended would leave 200 bytes, starting with zeros.
    for (int run = 0; run < 2; ++run) {
        NDIlib_send_instance_t s = make_sender("cam/../1");  // the name cannot climb out
        Video v = compressed(std::vector<uint8_t>(100, static_cast<uint8_t>(run)), kNdiFourccH264);
        NDIlib_video_frame_v2_t desc;
        NDIlib_scatter_list_t scatter = v.scatter();
        NDIlib_send_send_video_scatter_async(s, &desc, &scatter);
        Video a = compressed(std::vector<uint8_t>(50, 7), kNdiFourccAac, {0x11, 0x90});
        scatter = a.scatter();
        NDIlib_audio_frame_v3_t audio;
        NDIlib_send_send_audio_scatter(s, &audio, &scatter);
        // The null frame completes the asynchronous send, so v's bytes are no longer in use when
        // the loop body ends and frees them.
        NDIlib_send_send_video_scatter_async(s, nullptr, nullptr);
        NDIlib_send_destroy(s);
    }
    const std::string folder = "tmp/ndi-send/cam_.._1/";
    EXPECT_EQ(root_.read(folder + "video.h264"), std::string(100, '\1'));
    const std::string aac = root_.read(folder + "audio.aac");
    // 57 is a 7-byte ADTS header and the 50 bytes of sound. Neither the 44-byte packet header nor
    // the two extra bytes are in the file.
    ASSERT_EQ(aac.size(), 57u);
    const uint8_t adts[] = {0xFF, 0xF1, 0x4C, 0x80, 0x07, 0x3F, 0xFC};
    EXPECT_EQ(std::memcmp(aac.data(), adts, 7), 0);
    const std::string calls = root_.read(folder + "calls.log");
    // rfind with position 0 matches only at the start of the text, so the create must be the log's
    // first line. The search below begins with a newline to match whole lines, with the null send
    // directly before the destroy.
    EXPECT_EQ(calls.rfind("NDIlib_send_create_v2 cam/../1", 0), 0u);
    EXPECT_NE(calls.find("\nNDIlib_send_send_video_scatter_async null\nNDIlib_send_destroy\n"),
              std::string::npos);
    EXPECT_TRUE(ndi_sim::violations().empty());
}

TEST_F(NdiSim, MediaFilesStopAtTheCap) {
    setenv("PEMO_DUMP_MAX_MB", "1", 1);
    NDIlib_send_instance_t s = make_sender("capped");
    // Three units make 900000 bytes and fit below the cap; a fourth would make 1200000. The
    // expected size shows that a unit which does not fit is left out whole, not cut, while all
    // five sends are still counted.
    Video v = compressed(std::vector<uint8_t>(300000, 1), kNdiFourccH264);
    NDIlib_video_frame_v2_t desc;
    for (int i = 0; i < 5; ++i) {
        const NDIlib_scatter_list_t scatter = v.scatter();
        NDIlib_send_send_video_scatter(s, &desc, &scatter);
    }
    NDIlib_send_destroy(s);
    // The environment belongs to the whole process, so the cap is removed before other tests run.
    unsetenv("PEMO_DUMP_MAX_MB");
    EXPECT_EQ(root_.read("tmp/ndi-send/capped/video.h264").size(), 900000u);
    EXPECT_EQ(ndi_sim::call_count("NDIlib_send_send_video_scatter"), 5u);
}

TEST_F(NdiSim, ForcedNullCreateAndMissingLibrary) {
    // The forced failure is used up by one create: the first sender is null and the next one is
    // real.
    ndi_sim::force_null_create(1);
    EXPECT_EQ(make_sender("x"), nullptr);
    NDIlib_send_instance_t s = make_sender("x");
    EXPECT_NE(s, nullptr);
    NDIlib_send_destroy(s);
    ndi_sim::set_library_missing(true);
    EXPECT_FALSE(NDIlib_initialize());
    ndi_sim::set_library_missing(false);
    EXPECT_TRUE(NDIlib_initialize());
}

TEST_F(NdiSim, UnterminatedScatterListIsAViolation) {
    NDIlib_send_instance_t s = make_sender("x");
    NDIlib_compressed_packet_t header{44, kNdiFourccH264, 0, 0, 0, 0, 4, 0};
    const uint8_t data[4] = {};
    // None of the 20 entries is null, and each points at readable memory of at least its stated
    // size. A walk that passes the end of the packet thus stays in valid memory while it looks for
    // the end mark.
    std::vector<const uint8_t*> blocks(20, data);
    blocks[0] = reinterpret_cast<const uint8_t*>(&header);
    std::vector<int> sizes(20, 4);
    sizes[0] = 44;
    NDIlib_scatter_list_t scatter{blocks.data(), sizes.data()};
    NDIlib_video_frame_v2_t desc;
    NDIlib_send_send_video_scatter(s, &desc, &scatter);
    const auto v = ndi_sim::violations();
    // An ASSERT, because the next line indexes the first violation.
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NE(v[0].find("without its null block"), std::string::npos);
    NDIlib_send_destroy(s);
}

}  // namespace
