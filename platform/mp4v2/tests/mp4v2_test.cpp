// The mp4v2 stand-in: its call log, refusals, and audio held until the first video sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mp4v2.h"
#include "platform/testing/sandbox.h"

namespace {
// Runs ffprobe through the shell and returns its text, one comma-separated line per stream such as
// "aac,48000,2". Error output is merged in, so a failed probe explains itself in the test message.
// The path stands in single quotes, so it must not contain one.
std::string probe(const std::string& path) {
    std::string out;
    FILE* pipe = popen(("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels "
                        "-of csv=p=0 '" +
                        path + "' 2>&1")
                           .c_str(),
                       "r");
    if (!pipe) return out;
    char buf[256];
    while (fgets(buf, sizeof buf, pipe))
        out += buf;
    pclose(pipe);
    return out;
}
}  // namespace

TEST(Mp4v2StandIn, RecordsEveryCallWithItsArguments) {
    testing_support::TempDir dir;
    // The log is shared by the whole process, so calls left by earlier tests would upset the exact
    // count checked below.
    mp4v2_clear_calls();
    const std::string path = dir.path() + "/a.mp4";
    MP4FileHandle f = MP4Create(path.c_str(), 1, 90000);
    ASSERT_NE(f, MP4_INVALID_FILE_HANDLE);
    const MP4TrackId audio = MP4AddAudioTrack(f, 44100, 1024);
    EXPECT_EQ(audio, 1u);
    const uint8_t config[2] = {0x12, 0x10};
    EXPECT_TRUE(MP4SetTrackESConfiguration(f, audio, config, 2));
    // Track 7 was never added. Refused calls are logged too, which is how the count below reaches
    // 6: one create, two audio tracks, two configurations and one video track.
    EXPECT_FALSE(MP4SetTrackESConfiguration(f, 7, config, 2));
    EXPECT_EQ(MP4AddAudioTrack(f, 48000, 1024, 0x67), MP4_INVALID_TRACK_ID);
    // The last argument is the length size minus one, so 1 asks for 2-byte lengths, while video
    // samples carry 4-byte ones.
    EXPECT_EQ(MP4AddH264VideoTrack(f, 90000, 3000, 64, 64, 66, 0, 30, 1), MP4_INVALID_TRACK_ID);
    const auto calls = mp4v2_calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].name, "MP4Create");
    EXPECT_EQ(calls[0].text, path);
    EXPECT_EQ(calls[1].args, (std::vector<int64_t>{44100, 1024, 0x40}));
    EXPECT_EQ(calls[2].bytes, (std::vector<uint8_t>{0x12, 0x10}));
    MP4Close(f);
    EXPECT_EQ(mp4v2_calls().back().name, "MP4Close");
    EXPECT_EQ(MP4Create((dir.path() + "/none/x.mp4").c_str()), MP4_INVALID_FILE_HANDLE);
}

TEST(Mp4v2StandIn, AudioAloneIsHeldAndWrittenAtTheClose) {
    testing_support::TempDir dir;
    const std::string path = dir.path() + "/audio.mp4";
    MP4FileHandle f = MP4Create(path.c_str());
    const MP4TrackId audio = MP4AddAudioTrack(f, 48000, 1024);
    const uint8_t config[2] = {0x11, 0x90};
    MP4SetTrackESConfiguration(f, audio, config, 2);
    MP4SetTrackIntegerProperty(f, audio, "mdia.minf.stbl.stsd.*[0].channels", 2);
    // An empty AAC frame: channel pair element of silence is not needed for the container.
    const uint8_t frame[] = {0x21, 0x10, 0x04, 0x60, 0x8C, 0x1C};
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(MP4WriteSample(f, audio, frame, sizeof frame));
    EXPECT_FALSE(MP4WriteSample(f, 9, frame, sizeof frame));
    // With no video sample to start the file, the held frames reach it only here, so the probe has
    // to come after the close.
    MP4Close(f);
    const std::string streams = probe(path);
    EXPECT_NE(streams.find("aac,48000,2"), std::string::npos) << streams;
}

TEST(Mp4v2StandIn, VideoSamplesNeedTheParameterSets) {
    testing_support::TempDir dir;
    MP4FileHandle f = MP4Create((dir.path() + "/v.mp4").c_str());
    const MP4TrackId video = MP4AddH264VideoTrack(f, 90000, 3000, 64, 64, 66, 0xC0, 30, 3);
    ASSERT_NE(video, MP4_INVALID_TRACK_ID);
    const uint8_t sample[] = {0, 0, 0, 2, 0x65, 0x88};
    // The sample itself is well formed, a length of 2 and then two bytes, but no parameter sets
    // were added to the track.
    EXPECT_FALSE(MP4WriteSample(f, video, sample, sizeof sample));
    MP4Close(f);
}
