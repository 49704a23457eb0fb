#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "mediacore/audio/aac_codec_classes.h"
#include "mediacore/audio/aac_encoder.h"
#include "mediacore/audio/aac_file_tests.h"
#include "mediacore/audio/audio_resample.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/sandbox.h"

using testing_support::adts_wrap;
using testing_support::make_aac_frames;
using testing_support::make_sine_pcm;
using testing_support::occurrences;

namespace {

// Power of one frequency in 16-bit left-channel samples (Goertzel), normalised by length.
double tone_power(const std::vector<int16_t>& left, double hz) {
    const double k = 2.0 * std::cos(2.0 * M_PI * hz / 48000.0);
    double s1 = 0, s2 = 0;
    for (int16_t v : left) {
        const double s0 = v + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / (left.size() * left.size());
}

TEST(AacEncoderTest, RefusesInputFormatsOutsideOneToFour) {
    for (unsigned format : {0u, 5u, 9u})
        EXPECT_EQ(aacenc_init(48000, 2, format), nullptr);
    for (unsigned format : {1u, 2u, 3u, 4u}) {
        aacenc_handle* h = aacenc_init(48000, 2, format);
        ASSERT_NE(h, nullptr) << format;
        EXPECT_EQ(h->in_samples, 2048u);
        EXPECT_EQ(h->in_bytes, format == 1 ? 4096 : format == 2 ? 6144 : 8192);
        aacenc_close(h);
    }
}

TEST(AacEncoderTest, LookAheadShortBlocksAndDoubleBlocks) {
    aacenc_handle* h = aacenc_init(48000, 2, 1);
    ASSERT_NE(h, nullptr);
    const std::vector<uint8_t> pcm = make_sine_pcm(1000, 1024 * 40);
    std::vector<uint8_t> out(h->max_out);
    // The first call gives nothing (look-ahead); short and tiny blocks give nothing either.
    EXPECT_EQ(aacenc_encode(h, pcm.data(), 4096, out.data()), 0);
    EXPECT_EQ(aacenc_encode(h, pcm.data() + 4096, 4095, out.data()), 0);
    EXPECT_EQ(aacenc_encode(h, pcm.data(), 10, out.data()), 0);
    int produced = 0;
    for (int i = 2; i < 10; ++i)
        produced += aacenc_encode(h, pcm.data() + i * 4096, 4096, nullptr) > 0;
    EXPECT_GE(produced, 6);
    // Two frames in one call: one result, within max_out; the other frame waits for the next
    // call, which hands it out before its own.
    const int n = aacenc_encode(h, pcm.data() + 10 * 4096, 8192, out.data());
    EXPECT_GT(n, 0);
    EXPECT_LE(static_cast<unsigned long>(n), h->max_out);
    EXPECT_EQ(h->pending.size(), 1u);
    EXPECT_GT(aacenc_encode(h, pcm.data() + 12 * 4096, 4096, out.data()), 0);
    EXPECT_EQ(h->pending.size(), 1u);
    aacenc_close(h);
    aacenc_close(nullptr);
}

// Decodes raw AAC frames with FAAD2; the number of 16-bit stereo sample frames.
size_t decoded_sample_frames(const std::vector<std::vector<uint8_t>>& frames) {
    AacToPcm decoder(102400);
    if (decoder.Open() != 0) return 0;
    size_t bytes = 0;
    for (const auto& raw : frames) {
        const auto adts = adts_wrap(raw);
        decoder.PushAac(adts.data(), static_cast<int>(adts.size()));
        for (std::string pcm = decoder.PopPcm(); !pcm.empty(); pcm = decoder.PopPcm())
            bytes += pcm.size();
    }
    return bytes / 4;
}

// PCM given in pieces that are not whole frames is kept, not lost: 2.5 frames and then 0.5 frames
// make three frames of audio, and every frame made is handed out.
TEST(AacEncoderTest, PcmShortOfAFrameIsKeptForTheNextCall) {
    const std::vector<uint8_t> pcm = make_sine_pcm(1000, 1024 * 3);
    ASSERT_EQ(pcm.size(), 3u * 4096);
    const size_t two_and_a_half = 4096 * 2 + 2048;

    aacenc_handle* h = aacenc_init(48000, 2, 1);
    ASSERT_NE(h, nullptr);
    std::vector<std::vector<uint8_t>> frames;
    ASSERT_GE(aacenc_encode_frames(h, pcm.data(), int(two_and_a_half), frames), 0);
    EXPECT_EQ(h->work.size(), 2048u);
    ASSERT_GE(aacenc_encode_frames(h, pcm.data() + two_and_a_half, 2048, frames), 0);
    EXPECT_TRUE(h->work.empty());
    ASSERT_GE(aacenc_flush(h, frames), 0);
    aacenc_close(h);
    // Three frames of PCM and the encoder's one frame of priming, which FAAD2 swallows: the
    // decoded length is the three frames given, no sample lost and none padded in between.
    EXPECT_EQ(frames.size(), 4u);
    EXPECT_EQ(decoded_sample_frames(frames), 3u * 1024);

    // The one-frame interface gives the same frames, one per call (flushing the rest at the end).
    h = aacenc_init(48000, 2, 1);
    ASSERT_NE(h, nullptr);
    std::vector<std::vector<uint8_t>> one_by_one;
    std::vector<uint8_t> out(h->max_out);
    for (const auto& [at, len] : {std::pair<size_t, size_t>{0, two_and_a_half},
                                  std::pair<size_t, size_t>{two_and_a_half, 2048}}) {
        const int n = aacenc_encode(h, pcm.data() + at, int(len), out.data());
        ASSERT_GE(n, 0);
        if (n > 0) one_by_one.emplace_back(out.begin(), out.begin() + n);
    }
    ASSERT_GE(aacenc_flush(h, one_by_one), 0);
    aacenc_close(h);
    EXPECT_EQ(one_by_one, frames);
}

TEST(AacRoundTripTest, SineDecodedByFaad2KeepsToneAndLength) {
    const int kFrames = 100;
    const auto frames = make_aac_frames(1000.0, kFrames);
    ASSERT_EQ(static_cast<int>(frames.size()), kFrames);
    AacToPcm decoder(102400);
    ASSERT_EQ(decoder.Open(), 0);
    std::vector<int16_t> left;
    size_t total_bytes = 0;
    for (const auto& raw : frames) {
        const auto adts = adts_wrap(raw);
        decoder.PushAac(adts.data(), static_cast<int>(adts.size()));
        for (std::string pcm = decoder.PopPcm(); !pcm.empty(); pcm = decoder.PopPcm()) {
            total_bytes += pcm.size();
            for (size_t i = 0; i + 3 < pcm.size(); i += 4)
                left.push_back(static_cast<int16_t>(static_cast<uint8_t>(pcm[i]) |
                                                    (static_cast<uint8_t>(pcm[i + 1]) << 8)));
        }
    }
    // Every frame decodes to 1024 stereo 16-bit sample frames; the decoder keeps back at most
    // its one-frame delay.
    EXPECT_LE(total_bytes, static_cast<size_t>(kFrames) * 4096);
    EXPECT_GE(total_bytes, static_cast<size_t>(kFrames - 1) * 4096);
    ASSERT_GT(left.size(), 48000u);
    const std::vector<int16_t> steady(left.begin() + 4096, left.end());
    const double at_tone = tone_power(steady, 1000.0);
    EXPECT_GT(at_tone, 100.0 * tone_power(steady, 3000.0));
    EXPECT_GT(at_tone, 100.0 * tone_power(steady, 440.0));
    // Amplitude 0.5 of full scale: power of the bin is about (A/2)^2.
    const double amplitude = 2.0 * std::sqrt(at_tone);
    EXPECT_NEAR(amplitude, 0.5 * 32767, 0.15 * 32767);
}

// The frames one after the other, each behind its ADTS header.
std::vector<uint8_t> adts_stream(const std::vector<testing_support::Unit>& frames) {
    std::vector<uint8_t> stream;
    for (const auto& f : frames) {
        const auto adts = adts_wrap(f);
        stream.insert(stream.end(), adts.begin(), adts.end());
    }
    return stream;
}

TEST(AacRoundTripTest, Aac2PcmFindsAndDecodesFrames) {
    const auto frames = make_aac_frames(1000.0, 20);
    ASSERT_FALSE(frames.empty());
    std::vector<uint8_t> stream = adts_stream(frames);
    AAC2PCM dec;
    ASSERT_EQ(dec.Open(2, 48000), 0);
    const uint8_t junk[16] = {1, 2, 3};
    EXPECT_EQ(dec.Probe(junk, sizeof junk), -1);
    EXPECT_EQ(dec.GetState(), 1);
    ASSERT_EQ(dec.Probe(stream.data(), static_cast<int>(stream.size())), 0);
    std::vector<uint8_t> pcm(8192);
    int out = 0;
    EXPECT_EQ(dec.DecodeAll(stream.data(), static_cast<int>(stream.size()), pcm.data(), &out,
                            static_cast<int>(pcm.size())),
              0);
    EXPECT_EQ(out, 4096);
}

// A frame the decoder refuses ends DecodeAll with -1 and the library's reason; the frames before
// it were decoded, and their per-frame lines came once (then at most once per period).
TEST(AacRoundTripTest, Aac2PcmDecodeAllStopsAtADecodeError) {
    const auto frames = make_aac_frames(1000.0, 12);
    ASSERT_FALSE(frames.empty());
    std::vector<uint8_t> stream = adts_stream(frames);
    // An ADTS header of the same kind over bytes that are no AAC frame.
    testing_support::Unit garbage(200, 0xA5);
    const auto bad = adts_wrap(garbage);
    stream.insert(stream.end(), bad.begin(), bad.end());
    AAC2PCM dec;
    ASSERT_EQ(dec.Open(2, 48000), 0);
    ASSERT_EQ(dec.Probe(stream.data(), static_cast<int>(stream.size())), 0);
    std::vector<uint8_t> pcm(8192);
    int out = 0;
    testing::internal::CaptureStdout();
    const int result = dec.DecodeAll(stream.data(), static_cast<int>(stream.size()), pcm.data(),
                                     &out, static_cast<int>(pcm.size()));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, -1) << printed;
    EXPECT_EQ(out, 4096);
    EXPECT_NE(printed.find("frame size "), std::string::npos) << printed;
    const size_t info_at = printed.find("frame info: bytesconsumed ");
    ASSERT_NE(info_at, std::string::npos) << printed;
    EXPECT_NE(printed.find(", channels 2, header_type 2\t\t\t\t   object_type 2, samples 2048, "
                           "samplerate 48000\n",
                           info_at),
              std::string::npos)
        << printed;
    EXPECT_EQ(occurrences(printed, "frame info: "), 1u) << printed;
    EXPECT_NE(printed.find("\n11 "), std::string::npos) << printed;
}

TEST(AacSilentFrameTest, FixedThirteenBytes) {
    uint8_t buf[16] = {};
    EXPECT_EQ(aac_silent_frame(nullptr), 0);
    ASSERT_EQ(aac_silent_frame(buf), 13);
    EXPECT_EQ(buf[0], 0xFF);
    EXPECT_EQ(buf[1], 0xF1);
    EXPECT_EQ(adts_frame_length(buf), 13);
}

struct ResampleCase {
    uint8_t src_channels;
    int src_rate;
    int src_format;
    uint8_t dst_channels;
    int dst_rate;
    int dst_format;
    AVSampleFormat expect_src;
    int first_block_frames;  // 1024 * dst / src rounded up
};

class ResampleTest : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(ResampleTest, InitialisesAndConvertsOneBlock) {
    const ResampleCase c = GetParam();
    AudioResampleHandle* h = nullptr;
    ASSERT_EQ(AudioResample_Init(&h, c.src_channels, c.src_rate, c.src_format, c.dst_channels,
                                 c.dst_rate, c.dst_format),
              1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->src_format, c.expect_src);
    EXPECT_EQ(h->src_rate, c.src_rate);
    EXPECT_EQ(h->dst_rate, c.dst_rate);
    EXPECT_EQ(h->dst_samples_max, c.first_block_frames);
    EXPECT_EQ(h->src_channels, c.src_channels == 1 ? 1 : 2);
    const int block = 1024 * h->src_channels * av_get_bytes_per_sample(h->src_format);
    std::vector<uint8_t> src(block, 0), dst(1 << 16);
    int total = 0;
    for (int i = 0; i < 4; ++i) {
        int out = 0;
        ASSERT_EQ(AudioResample_Convert(h, src.data(), block, dst.data(), &out,
                                        static_cast<int>(dst.size())),
                  1);
        total += out;
    }
    const int out_frame = h->dst_channels * av_get_bytes_per_sample(h->dst_format);
    // Four blocks give about 4 x 1024 x dst/src frames (less the filter delay).
    const double expect = 4.0 * 1024 * c.dst_rate / c.src_rate;
    EXPECT_NEAR(total / out_frame, expect, 64);
    // A block longer than the source plane is refused instead of overrunning it.
    std::vector<uint8_t> too_long(block + 1, 0);
    int out = 0;
    EXPECT_EQ(AudioResample_Convert(h, too_long.data(), block + 1, dst.data(), &out), 0);
    AudioResample_Uninit(&h);
    EXPECT_EQ(h, nullptr);
    AudioResample_Uninit(&h);  // a cleared pointer is left alone
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResampleTest,
    ::testing::Values(ResampleCase{2, 44100, 2, 2, 48000, 2, AV_SAMPLE_FMT_S16, 1115},
                      ResampleCase{1, 48000, 9, 2, 48000, 2, AV_SAMPLE_FMT_S16, 1024},
                      ResampleCase{2, 48000, 8, 2, 48000, 2, AV_SAMPLE_FMT_FLT, 1024},
                      // Rates above 65535 keep their value.
                      ResampleCase{2, 96000, 2, 2, 48000, 2, AV_SAMPLE_FMT_S16, 512},
                      ResampleCase{2, 48000, 2, 2, 88200, 2, AV_SAMPLE_FMT_S16, 1882}),
    [](const ::testing::TestParamInfo<ResampleCase>& info) {
        const ResampleCase& c = info.param;
        return std::to_string(c.src_channels) + "ch" + std::to_string(c.src_rate) + "f" +
               std::to_string(c.src_format) + "_to_" + std::to_string(c.dst_channels) + "ch" +
               std::to_string(c.dst_rate);
    });

// The resampler's console lines: the source planes and the handle at init, the planar conversion's
// three lines for its first block only (it runs per block), and one line per step of the release.
TEST(ResampleLinesTest, InitPlanarConversionAndReleaseReportThemselves) {
    AudioResampleHandle* h = nullptr;
    testing::internal::CaptureStdout();
    ASSERT_EQ(AudioResample_Init(&h, 2, 48000, 2, 2, 48000, 2), 1);
    std::vector<uint8_t> src(4096, 0), dst(1 << 16);
    int out = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(AudioResample_ConvertPlanar(h, src.data(), nullptr, 4096, dst.data(), &out), 1);
    AudioResample_Uninit(&h);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(occurrences(printed, " --------- src_data: "), 1u) << printed;
    EXPECT_EQ(occurrences(printed, "audio resample init succeed,hd:0x"), 1u) << printed;
    EXPECT_EQ(occurrences(printed, " ---------audioResampleHandle:"), 1u) << printed;
    EXPECT_EQ(occurrences(printed, "src_nb_samples:1024, dst_nb_samples:"), 1u) << printed;
    EXPECT_EQ(occurrences(printed, "in:1024 out:"), 1u) << printed;
    EXPECT_EQ(occurrences(printed, "=====dbg AudioResample_Uninit,"), 3u) << printed;
    EXPECT_NE(printed.find("Audio resample uninit done"), std::string::npos) << printed;
}

TEST(ResampleGrowthTest, DestinationGrowsWhenTheDelayAsksForMore) {
    AudioResampleHandle* h = nullptr;
    ASSERT_EQ(AudioResample_Init(&h, 2, 44100, 2, 2, 48000, 2), 1);
    std::vector<uint8_t> src(4096, 0), dst(1 << 16);
    int out = 0;
    ASSERT_EQ(AudioResample_Convert(h, src.data(), 4096, dst.data(), &out), 1);
    ASSERT_EQ(AudioResample_Convert(h, src.data(), 4096, dst.data(), &out), 1);
    EXPECT_GT(h->dst_samples_max, 1115);
    AudioResample_Uninit(&h);
}

}  // namespace

namespace {

TEST(PcmToAacTest, BuffersPcmQueuesFramesAndRefusesOverflow) {
    PcmToAac enc(16384, 4);
    const auto pcm = make_sine_pcm(1000, 1024 * 3);
    EXPECT_EQ(enc.PushPcm(pcm.data(), 100), -1);  // not initialised
    ASSERT_EQ(enc.Init(2, 48000, 16), 0);
    // Pieces smaller than a frame are kept until a whole frame is there.
    for (size_t off = 0; off < pcm.size(); off += 1000)
        ASSERT_EQ(enc.PushPcm(pcm.data() + off,
                              static_cast<int>(std::min<size_t>(1000, pcm.size() - off))),
                  0);
    int frames = 0;
    for (std::string f = enc.PopAac(); !f.empty(); f = enc.PopAac())
        ++frames;
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 3);
    std::vector<uint8_t> big(16385);
    EXPECT_EQ(enc.PushPcm(big.data(), static_cast<int>(big.size())), -1);
    // The stand-in encoder makes AAC-LC only.
    PcmToAac ltp(16384, 4);
    EXPECT_EQ(ltp.InitLtp(2, 48000, 32), -1);
}

TEST(ResampleBufferedTest, BothFormatsAreSigned16) {
    AudioResampleHandle* h = nullptr;
    ASSERT_EQ(AudioResample_InitBuffered(&h, 2, 48000, 8, 1, 48000, 0), 1);
    EXPECT_EQ(h->src_format, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(h->dst_format, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(h->dst_channels, 1);
    std::vector<uint8_t> src(4096, 0), dst(8192);
    int out = 0;
    EXPECT_EQ(AudioResample_Convert(h, src.data(), 4096, dst.data(), &out), 1);
    AudioResample_Uninit(&h);
    EXPECT_EQ(AudioResample_Init(&h, 2, 0, 2, 2, 48000, 2), 0);
    EXPECT_EQ(h, nullptr);
}

// Two seconds of a tone through both file tests: the AAC file beside the PCM is one ffprobe reads,
// and the PCM decoded from it holds 4096 bytes (1024 stereo 16-bit sample frames) for every AAC
// frame in it but the first, which only fills the decoder's one-frame delay.
TEST(AacFileTests, PcmToAacToPcmThroughFilesBesideTheirInputs) {
    testing_support::TempDir dir;
    const std::vector<uint8_t> pcm = make_sine_pcm(1000.0, 2 * 48000);
    const std::string pcm_path = dir.write("tone.pcm", std::string(pcm.begin(), pcm.end()));
    ASSERT_EQ(pcm_to_aac_file_test(pcm_path), 0);
    const std::string aac_path = pcm_path + ".aac";
    const testing_support::ProbeResult probe = testing_support::ffprobe(aac_path);
    EXPECT_EQ(probe.audio_codec, "aac");
    EXPECT_EQ(probe.sample_rate, 48000);
    EXPECT_EQ(probe.channels, 2);
    std::string errors;
    EXPECT_TRUE(testing_support::ffmpeg_decodes_cleanly(aac_path, &errors)) << errors;

    const std::vector<uint8_t> aac = testing_support::read_file(aac_path);
    size_t frames = 0;
    for (size_t at = 0; at + 7 <= aac.size();
         at += static_cast<size_t>(adts_frame_length(&aac[at])))
        ++frames;
    // All but the encoder's look-ahead at the end.
    EXPECT_GE(frames, 2u * 48000 / 1024 - 3);
    ASSERT_EQ(aac_to_pcm_file_test(aac_path), 0);
    EXPECT_EQ(testing_support::read_file(aac_path + ".pcm").size(), (frames - 1) * 4096);
}

TEST(AacFileTests, InputsThatAreMissingOrNotPlainFilesAreRefused) {
    testing_support::TempDir dir;
    const std::string real = dir.write("real.pcm", std::string(4096, '\0'));
    ASSERT_EQ(symlink(real.c_str(), (dir.path() + "/link.pcm").c_str()), 0);
    for (const char* name : {"missing.pcm", "link.pcm", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pcm_to_aac_file_test(dir.path() + "/" + name), -1);
        EXPECT_EQ(aac_to_pcm_file_test(dir.path() + "/" + name), -1);
    }
    EXPECT_FALSE(dir.exists("link.pcm.aac"));
}

}  // namespace
