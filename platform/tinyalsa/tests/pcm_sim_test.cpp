/*
 * Runs the simulated card against WAV files in a sandbox root. The fixture lays down one short
 * mono tone as the capture of card 1, and the tests open it, read past its end, make it fail and
 * remove it. Playback is checked by parsing the file it leaves behind, and the header parser is
 * also fed damaged headers directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"
#include "platform/tinyalsa/asoundlib.h"
#include "platform/tinyalsa/wav_file.h"

namespace {

pcm_config config_of(unsigned channels, unsigned rate) {
    pcm_config c{};
    c.channels = channels;
    c.rate = rate;
    c.period_size = 1024;
    c.period_count = 4;
    c.format = PCM_FORMAT_S16_LE;
    return c;
}

struct PcmSim : ::testing::Test {
    testing_support::SandboxRoot root;
    void SetUp() override {
        root.write("/dev/snd/.keep", "");
        // 0.1 s at 8000 Hz is 800 mono frames, or 1600 data bytes; the read sizes below rely on
        // this.
        ASSERT_TRUE(wav_write_tone(host::device_path("/dev/snd/pcmC1D0c.wav"), 1, 8000, 0.1, 440));
    }
};

TEST_F(PcmSim, CaptureOpensOnlyWithTheFilesFormat) {
    struct Case {
        unsigned card, channels, rate;
        // Only the first case matches the tone. The others differ in channels, in rate, and in
        // naming a card that has no file.
        bool ready;
    } cases[] = {
        {1, 1, 8000, true}, {1, 2, 8000, false}, {1, 1, 48000, false}, {2, 1, 8000, false}};
    for (const Case& c : cases) {
        const pcm_config config = config_of(c.channels, c.rate);
        pcm* p = pcm_open(c.card, 0, PCM_IN, &config);
        EXPECT_EQ(pcm_is_ready(p), c.ready ? 1 : 0) << c.card << " " << c.channels << " " << c.rate;
        pcm_close(p);
    }
}

TEST_F(PcmSim, CaptureLoopsAtRealTimePace) {
    const pcm_config config = config_of(1, 8000);
    // The pace counts from the open: timed from before it, the two reads take 200 ms at least.
    const auto start = std::chrono::steady_clock::now();
    pcm* p = pcm_open(1, 0, PCM_IN, &config);
    ASSERT_TRUE(pcm_is_ready(p));
    std::vector<int16_t> first(800), again(800);
    ASSERT_EQ(pcm_readi(p, first.data(), 800), 800);  // the whole 0.1 s file
    ASSERT_EQ(pcm_readi(p, again.data(), 800), 800);  // from the start again
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(first, again);
    // Guards against two silent buffers comparing equal: sample 20 of a 440 Hz tone at 8000 Hz is
    // 1.1 cycles in, well away from zero.
    EXPECT_NE(first[20], 0);
    pcm_close(p);
}

TEST_F(PcmSim, RemovedFileAndFaultControlFailReads) {
    const pcm_config config = config_of(1, 8000);
    pcm* p = pcm_open(1, 0, PCM_IN, &config);
    std::vector<int16_t> buffer(80);
    // A count of 2 covers exactly the next two reads; the third succeeds and the control file is
    // gone by then.
    root.write("/dev/snd/pcmC1D0c.fail", "2\n");
    EXPECT_LT(pcm_readi(p, buffer.data(), 80), 0);
    EXPECT_LT(pcm_readi(p, buffer.data(), 80), 0);
    EXPECT_EQ(pcm_readi(p, buffer.data(), 80), 80);
    EXPECT_FALSE(root.exists("/dev/snd/pcmC1D0c.fail"));
    std::remove(host::device_path("/dev/snd/pcmC1D0c.wav").c_str());
    EXPECT_LT(pcm_readi(p, buffer.data(), 80), 0);
    // 160 bytes are 80 mono frames, so this is the same failing read through the byte-based call.
    EXPECT_LT(pcm_read(p, buffer.data(), 160), 0);
    pcm_close(p);
}

TEST_F(PcmSim, PlaybackAppendsToAWavFile) {
    const pcm_config config = config_of(2, 48000);
    pcm* p = pcm_open(3, 0, PCM_OUT, &config);
    ASSERT_TRUE(pcm_is_ready(p));
    // 2048 samples make 1024 stereo frames, or 4096 bytes, so the two writes below add up to 8192.
    std::vector<int16_t> block(2048, 7);
    EXPECT_EQ(pcm_write(p, block.data(), 4096), 0);
    EXPECT_EQ(pcm_write(p, block.data(), 4096), 0);
    pcm_close(p);
    WavInfo info;
    ASSERT_TRUE(wav_read_info(host::device_path("/dev/snd/pcmC3D0p.wav"), &info));
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.rate, 48000u);
    EXPECT_EQ(info.data_bytes, 8192u);
}

TEST(WavHeader, RefusesTruncatedAndForeignFiles) {
    uint8_t header[44];
    wav_make_header(header, 2, 44100, 400);
    WavInfo info;
    EXPECT_TRUE(wav_parse_header(header, 44, 44 + 100, &info));
    EXPECT_EQ(info.data_bytes, 100u);  // what the file holds, not what the header claims
    // The format chunk starts at byte 12 and needs 24 bytes, up to 36, so 30 bytes cut it short.
    EXPECT_FALSE(wav_parse_header(header, 30, 44, &info));
    header[0] = 'X';
    EXPECT_FALSE(wav_parse_header(header, 44, 444, &info));
}

}  // namespace
