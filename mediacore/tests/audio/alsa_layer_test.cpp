/*
 * Checks the ALSA audio layer from sample arithmetic up to device threads. The volume, mixer, byte
 * buffer, packet queue and resampler tests work purely in memory and compare against hand-computed
 * sample values or byte counts. The last test needs a sandboxed device tree, where WAV files take
 * the place of sound cards: a capture reads from one, and a player's output appears in another.
 * There, work goes on behind the calls, so results are polled with wait_until instead of being
 * read straight after a call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mediacore/audio/alsa/alsa_pcm_devices.h"
#include "mediacore/audio/alsa/alsa_resampler.h"
#include "mediacore/audio/alsa/audio_dev_monitor.h"
#include "mediacore/audio/alsa/audio_mixer.h"
#include "mediacore/audio/alsa/pcm_packet_safequeue.h"
#include "mediacore/audio/alsa/pcm_vector.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"
#include "platform/tinyalsa/wav_file.h"

namespace {

using testing_support::SandboxRoot;
using testing_support::wait_until;

TEST(AudioVolume, IndexScalesBy2dBSteps) {
    // Index 24 is unity gain and each step is 2 dB, so 21 means -6 dB (10000 becomes 5012) and 0
    // means -48 dB (10000 becomes 40), which is quiet but not mute. Index 37 is +26 dB, a factor
    // of about 20, so 20000 would reach roughly 399000 and has to saturate at the 16-bit limits.
    struct Case {
        int index;
        int16_t in;
        int16_t out;
    } cases[] = {
        {24, 1000, 1000},
        {21, 10000, int16_t(std::lround(10000 * std::pow(10.0, -6.0 / 20.0)))},
        {0, 10000, int16_t(std::lround(10000 * std::pow(10.0, -48.0 / 20.0)))},
        {37, 20000, 32767},  // clipped, not wrapped
        {37, -20000, -32768},
    };
    for (const Case& c : cases) {
        int16_t sample = c.in;
        EXPECT_EQ(audio_volume_apply(&sample, 1, kVolumeFormatS16, c.index), 0);
        EXPECT_EQ(sample, c.out) << "index " << c.index;
    }
    // An unsupported format is refused before any sample is touched; index 21 would otherwise have
    // changed the value.
    int16_t sample = 1000;
    EXPECT_EQ(audio_volume_apply(&sample, 1, 0x3002, 21), -1);
    EXPECT_EQ(sample, 1000);
}

TEST(AudioMixer, TwoInputsWithWeightsOverTheLongerInput) {
    const std::vector<int16_t> a = {1000, 1000, 1000, 1000, 1000, 1000};  // 3 stereo frames
    const std::vector<int16_t> b = {2000, 2000};                          // 1 stereo frame
    // Input lengths are passed in stereo frames, the output capacity in single samples, and the
    // result is in bytes. With halves, the first frame is 1000 * 0.5 + 2000 * 0.5 = 1500; after B
    // runs out it counts as silence, leaving 500. Six samples make 12 bytes, while a capacity of
    // three samples cuts the result to 6 bytes, even in the middle of a frame.
    struct Case {
        const char* name;
        size_t out_samples;
        float wa, wb;
        int bytes;
        std::vector<int16_t> expect;
    } cases[] = {
        {"halves", 16, 0.5f, 0.5f, 12, {1500, 1500, 500, 500, 500, 500}},
        {"output shorter than the inputs", 3, 0.5f, 0.5f, 6, {1500, 1500, 500}},
        {"weights above 1 are clipped",
         16,
         20.0f,
         10.0f,
         12,
         {32767, 32767, 20000, 20000, 20000, 20000}},
        {"B only", 16, 0.0f, 1.0f, 12, {2000, 2000, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Prefilled with -1, which no case expects, so a sample the mixer counted but did not
        // write would show up.
        std::vector<int16_t> out(c.out_samples, -1);
        EXPECT_EQ(audio_mixer_2_dev_pcm(2, 0, a.data(), 3, b.data(), 1, out.data(), out.size(),
                                        c.wa, c.wb),
                  c.bytes)
            << c.name;
        out.resize(size_t(c.bytes) / 2);
        EXPECT_EQ(out, c.expect) << c.name;
    }
}

TEST(PcmVector, KeepsSizesAbove64KiBAndRefusesBeyondTheLimit) {
    PcmVector v;
    audiovector_init(&v);
    std::vector<uint8_t> block(100000, 3);
    EXPECT_EQ(audiovector_push(&v, block.data(), block.size()), kPcmVectorOk);
    EXPECT_EQ(audiovector_size(&v), 100000u);
    for (int i = 0; i < 4; ++i)
        audiovector_push(&v, block.data(), block.size());
    EXPECT_EQ(audiovector_size(&v), 500000u);  // the last push started from 400000
    // With 500000 bytes held, even a single byte is refused. The pop below leaves exactly 430000,
    // which shows that none of the three refused pushes added anything.
    EXPECT_EQ(audiovector_push(&v, block.data(), 1), kPcmVectorFull);
    EXPECT_EQ(audiovector_push(&v, nullptr, 1), kPcmVectorBadArgument);
    EXPECT_EQ(audiovector_push(&v, block.data(), 0), kPcmVectorBadArgument);
    std::vector<uint8_t> out(70000);
    EXPECT_EQ(audiovector_pop(&v, out.data(), out.size()), 70000u);
    EXPECT_EQ(audiovector_size(&v), 430000u);
    audiovector_destroy(&v);
    // Popping after destroy is still allowed and yields nothing.
    EXPECT_EQ(audiovector_pop(&v, out.data(), out.size()), 0u);
}

TEST(PcmPacketSafeQueue, FlushesAtTheLimitAndScalesOnPop) {
    PcmPacketSafeQueue q;
    const std::vector<int16_t> samples(4, 10000);
    // Fills the queue exactly to its limit. The next push discards everything queued and keeps
    // only the new packet, so the count drops to 1 and latency cannot build up.
    for (size_t i = 0; i < kPcmSafeQueueLimit; ++i)
        q.push(reinterpret_cast<const uint8_t*>(samples.data()), 8);
    EXPECT_EQ(q.count(), kPcmSafeQueueLimit);
    q.push(reinterpret_cast<const uint8_t*>(samples.data()), 8);
    EXPECT_EQ(q.count(), 1u);
    std::vector<int16_t> out(4);
    EXPECT_EQ(q.pop_with_volume(reinterpret_cast<uint8_t*>(out.data()), 8, 21), 8u);
    EXPECT_EQ(out[0], int16_t(std::lround(10000 * std::pow(10.0, -6.0 / 20.0))));
    // The single packet is already gone, so an empty queue returns 0 at once.
    EXPECT_EQ(q.pop_with_volume(reinterpret_cast<uint8_t*>(out.data()), 8, 24), 0u);
}

TEST(AlsaResampler, MonoToStereoAndRates) {
    AlsaResampler* r = audioresample_init(1, 44100, 1, 2, 48000, 1);
    ASSERT_NE(r, nullptr);
    std::vector<int16_t> in(1024, 1000);
    std::vector<uint8_t> out(16384);
    size_t total = 0;
    for (int i = 0; i < 43; ++i) {  // about one second
        size_t made = 0;
        ASSERT_TRUE(audioresample_convert(r, reinterpret_cast<uint8_t*>(in.data()), 2048,
                                          out.data(), out.size(), &made));
        total += made;
    }
    // 43 blocks of 1024 mono samples become about 47926 frames at 48 kHz, or 191704 bytes at 4
    // bytes per stereo frame. The tolerance is 200 frames, which covers what the filter holds
    // back.
    EXPECT_NEAR(double(total), 43 * 1024 * 48000.0 / 44100 * 4, 4 * 200.0);
    size_t made = 0;
    EXPECT_FALSE(audioresample_convert(r, reinterpret_cast<uint8_t*>(in.data()), 4096, out.data(),
                                       out.size(), &made));  // more than one block
    audioresample_uninit(&r);
    EXPECT_EQ(r, nullptr);
}

// Sizes no buffer can take are refused with the layer's texts, never allocated or overflowed.
TEST(AlsaResampler, AnOutputTooLargeForItsBufferIsRefused) {
    // Capturing has to start before init, because the refusal text is printed there.
    testing::internal::CaptureStdout();
    // 1024 input frames at 1 Hz make more than 2^31 output frames at 4 MHz.
    AlsaResampler* huge = audioresample_init(2, 1, 0, 2, 4000000, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(huge, nullptr);
    EXPECT_NE(printed.find("Could not allocate destination samples"), std::string::npos) << printed;
}

TEST(AlsaDevices, BuffersOfNoOrAnUnreasonableSizeAreRefused) {
    struct Case {
        size_t size;
        bool taken;
    };
    for (const Case c : {Case{0, false}, Case{4096, true}, Case{kAlsaBufferMax, true},
                         Case{kAlsaBufferMax + 1, false}}) {
        SCOPED_TRACE(c.size);
        // Starts with three bytes so that a refusal can be seen to leave the buffer as it was. The
        // maximum itself is still accepted; one byte more is not.
        std::vector<uint8_t> buffer(3);
        EXPECT_EQ(alsa_allocate_buffer(buffer, c.size), c.taken);
        EXPECT_EQ(buffer.size(), c.taken ? c.size : 3u);
    }
}

TEST(AlsaDevices, NamesAndTheCaptureMonitorOnTheStandIn) {
    unsigned card = 0, device = 0;
    EXPECT_TRUE(alsa_parse_device_name("hw:2,0", &card, &device));
    EXPECT_EQ(card, 2u);
    // Refused in turn: no device number, another prefix, trailing characters, a card number of 99,
    // and an empty name.
    for (const char* bad : {"hw:2", "plughw:2,0", "hw:2,0x", "hw:99,0", ""})
        EXPECT_FALSE(alsa_parse_device_name(bad, &card, &device)) << bad;
    EXPECT_EQ(audio_player_init("hw:12,10", 2, 16, 48000), nullptr);  // longer than 7

    SandboxRoot root;
    root.write("/dev/snd/.keep", "");
    // The file name carries the card and device of hw:2,0, with a trailing c for capture, p being
    // playback.
    ASSERT_TRUE(wav_write_tone(host::device_path("/dev/snd/pcmC2D0c.wav"), 2, 48000, 1.0, 440));
    AudioDeviceRecord record;
    snprintf(record.name, sizeof record.name, "hw:2,0");
    // The monitor keeps watching the record through this pointer, so the record must outlive it.
    // Changing present below is what opens and closes the device.
    AudioDevMonitor* m = audio_dev_monitor_start(kAudioMonitorCapture, &record, true);
    // Two completed passes prove that the monitor has looked at the record and chosen not to open;
    // checking earlier could succeed merely because it had not run yet.
    ASSERT_TRUE(wait_until([&] { return m->passes.load() >= 2; }));
    EXPECT_FALSE(audio_dev_monitor_is_open(m));  // not present yet
    record.present = 1;
    ASSERT_TRUE(wait_until([&] { return audio_dev_monitor_size(m) >= 4096; }));
    record.present = 0;
    EXPECT_TRUE(wait_until([&] { return !audio_dev_monitor_is_open(m); }));
    audio_dev_monitor_stop(m);

    AlsaPcmDevice* player = audio_player_init("hw:3,0", 2, 16, 48000);
    ASSERT_NE(player, nullptr);
    std::vector<uint8_t> block(4096, 1);
    EXPECT_EQ(audio_player_push(player, block.data(), 4096), 0);
    // A successful push does not mean the data has reached the device yet, so the file is polled
    // until it holds exactly the one block.
    EXPECT_TRUE(wait_until([&] {
        WavInfo info;
        return wav_read_info(host::device_path("/dev/snd/pcmC3D0p.wav"), &info) &&
               info.data_bytes == 4096;
    }));
    audio_player_close(player);
}

}  // namespace
