// FLV bodies, the SPS reader, NAL splitting, the audio clock and URL masking.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mediacore/outputs/h264/h264_units.h"
#include "mediacore/outputs/rtmp/rtmp_audio_clock.h"
#include "mediacore/outputs/rtmp/rtmp_flv.h"
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "mediacore/tests/support/test_media.h"

namespace {

// ---- SPS reader ----

class BitWriter {
  public:
    // Writes the most significant bit first and opens a zeroed byte whenever pos_ reaches a
    // multiple of 8. At pos_ 9, for example, a set bit ORs 0x40 into the second byte.
    void bit(int b) {
        if (pos_ % 8 == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= static_cast<uint8_t>(0x80 >> (pos_ % 8));
        ++pos_;
    }
    // Writes the low n bits of v, highest first. With n = 0 it writes nothing, which ue() relies
    // on for the value 0.
    void bits(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            bit((v >> i) & 1);
    }
    // Unsigned Exp-Golomb code: v + 1 in binary behind as many zeros as it has bits after its
    // first. For v = 4, x is 5 (101) and len is 2, giving 00101, the same bits that SpsReadUeTest
    // reads back from 0x28.
    void ue(uint32_t v) {
        const uint32_t x = v + 1;
        int len = 0;
        while ((x >> len) > 1)
            ++len;
        bits(0, len);
        bits(x, len + 1);
    }
    // The stop bit, then zeros up to the byte boundary. When the data already ends on a boundary
    // this adds a whole byte, 0x80.
    void trailing() {
        bit(1);
        while (pos_ % 8)
            bit(0);
    }
    std::vector<uint8_t> bytes_;

  private:
    // Bits written so far; a multiple of 8 means the last byte is full.
    size_t pos_ = 0;
};

// Inserts 03 behind every 00 00 that is followed by a byte of 3 or less.
std::vector<uint8_t> add_emulation_prevention(const std::vector<uint8_t>& rbsp) {
    std::vector<uint8_t> out;
    int zeros = 0;
    for (uint8_t b : rbsp) {
        // Checked before b is stored, because the 03 has to go in front of it. The inserted byte
        // breaks the run, so counting restarts and b itself may begin a new one: 00 00 00 01
        // becomes 00 00 03 00 01.
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

// Baseline SPS with constraint and level bytes 0 and a large id, so that the bytes after the
// header read 00 00 0x and need an emulation-prevention byte.
std::vector<uint8_t> synthetic_sps(uint32_t w_mbs, uint32_t h_units, bool frame_mbs_only,
                                   uint32_t crop_bottom) {
    BitWriter w;
    w.bits(0x67, 8);
    w.bits(66, 8);
    w.bits(0, 8);
    w.bits(0, 8);
    // 100 is coded as 101, binary 1100101, behind six zeros. The first eight of those bits are
    // 00000011, so the bytes after the profile read 00 00 03 and the escape step has to insert a
    // byte.
    w.ue(100);  // seq_parameter_set_id: six leading zero bits
    w.ue(0);    // log2_max_frame_num_minus4
    // Type 2 brings no further fields of its own, so the reference frame count follows directly.
    w.ue(2);    // pic_order_cnt_type
    w.ue(1);    // max_num_ref_frames
    w.bit(0);
    // Both dimensions are stored less one, in units of 16 luma samples: 80 by 45 with frame coding
    // means 1280x720.
    w.ue(w_mbs - 1);
    w.ue(h_units - 1);
    w.bit(frame_mbs_only);
    // The macroblock-adaptive flag exists in the stream only when field coding is allowed. Writing
    // it in the other case would shift every later field by one bit.
    if (!frame_mbs_only) w.bit(0);
    w.bit(1);
    w.bit(crop_bottom ? 1 : 0);
    if (crop_bottom) {
        // The offsets come in the order left, right, top, bottom; only the last one is used here.
        w.ue(0);
        w.ue(0);
        w.ue(0);
        w.ue(crop_bottom);
    }
    w.bit(0);  // vui
    w.trailing();
    return add_emulation_prevention(w.bytes_);
}

// Returns the first NAL unit of type 7 from its header byte to its end, without the start code and
// with its emulation-prevention bytes still in place. The result is empty when there is none, so
// callers assert on it before indexing.
std::vector<uint8_t> first_sps(const std::vector<testing_support::Unit>& units) {
    for (const auto& unit : units)
        for (const NalSpan& nal : h264_split_nal_units(unit.data(), unit.size()))
            if ((unit[nal.header] & 0x1F) == 7)
                return std::vector<uint8_t>(unit.begin() + nal.header, unit.begin() + nal.end);
    return {};
}

struct SpsCase {
    const char* name;
    std::vector<uint8_t> sps;
    int result;
    uint32_t width, height;
};

TEST(SpsParseSizeTest, Table) {
    // 1080 is not a multiple of 16, so the picture is coded with 1088 lines and the expected
    // height comes out only if the reader applies the cropping. 720x576 divides evenly by 16.
    const auto hd = first_sps(testing_support::make_h264_units(1920, 1080, 60, 1, 1, "high"));
    const auto sd = first_sps(testing_support::make_h264_units(720, 576, 25, 1, 1, "baseline"));
    ASSERT_FALSE(hd.empty());
    ASSERT_EQ(hd[1], 100);  // high profile: the chroma and scaling fields are read
    const auto epb = synthetic_sps(80, 45, true, 0);
    // Guards the input: without an escape byte in it, the emulation-prevention case would pass
    // even if the reader removed nothing.
    const uint8_t marker[] = {0, 0, 3};
    ASSERT_NE(std::search(epb.begin(), epb.end(), std::begin(marker), std::end(marker)), epb.end())
        << "the synthetic SPS must carry an emulation-prevention byte";
    const SpsCase cases[] = {
        {"1920x1080 high profile", hd, 1, 1920, 1080},
        {"720x576 baseline", sd, 1, 720, 576},
        {"emulation prevention removed", epb, 1, 1280, 720},
        {"field coding doubles height", synthetic_sps(45, 17, false, 4), 1, 720, 16 * 2 * 17 - 8},
        {"not an SPS", {0x68, 0xEE, 0x3C, 0x80}, 0, 0, 0},
        {"too short", {0x67}, 0, 0, 0},
    };
    for (const SpsCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t w = 0, h = 0;
        EXPECT_EQ(sps_parse_size(c.sps.data(), c.sps.size(), &w, &h), c.result);
        // The size is compared only after a success; what a refusal leaves in w and h is not
        // pinned.
        if (c.result) {
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
    }
}

// The second reader takes the bytes as they stand: right without emulation-prevention bytes,
// thrown off by one.
TEST(SpsParseSizeTest, EscapedFormReadsTheBytesAsTheyStand) {
    const auto sd = first_sps(testing_support::make_h264_units(720, 576, 25, 1, 1, "baseline"));
    const auto epb = synthetic_sps(80, 45, true, 0);
    uint32_t w = 0, h = 0;
    EXPECT_EQ(sps_parse_size_escaped(sd.data(), sd.size(), &w, &h), 1);
    EXPECT_EQ(w, 720u);
    EXPECT_EQ(h, 576u);
    // The extra 03 moves all later fields by eight bits, yet the call still reports success. A
    // result of 1 therefore does not vouch for the size, and the test pins only that it is not
    // 1280x720.
    EXPECT_EQ(sps_parse_size_escaped(epb.data(), epb.size(), &w, &h), 1);
    EXPECT_FALSE(w == 1280u && h == 720u);
    const uint8_t pps[] = {0x68, 0xEE, 0x3C, 0x80};
    EXPECT_EQ(sps_parse_size_escaped(pps, sizeof pps, &w, &h), 0);
    EXPECT_EQ(sps_parse_size_escaped(nullptr, 8, &w, &h), 0);
}

TEST(SpsReadUeTest, EndOfDataGivesZeroAndAdvancesOneBit) {
    const uint8_t data[] = {0x00};
    // Bit 8 is the first position behind the single byte. The read yields 0 but still moves on by
    // one.
    size_t bit = 8;
    EXPECT_EQ(sps_read_ue(data, 1, &bit), 0u);
    EXPECT_EQ(bit, 9u);
    const uint8_t v[] = {0x28};  // 0010 1000: ue = 4
    bit = 0;
    EXPECT_EQ(sps_read_ue(v, 1, &bit), 4u);
    EXPECT_EQ(bit, 5u);
}

// ---- NAL units ----

TEST(NalSplitTest, ThreeAndFourByteStartCodesKeepTheHeaderByte) {
    // NAL units of 3, 2 and 4 bytes behind start codes of 4, 3 and 3 bytes.
    const std::vector<uint8_t> unit = {0,    0,    0, 1, 0x67, 0xAA, 0xBB, 0,    0,   1,
                                       0x68, 0xCC, 0, 0, 1,    0x65, 0x11, 0x22, 0x33};
    const auto nals = h264_split_nal_units(unit.data(), unit.size());
    ASSERT_EQ(nals.size(), 3u);
    EXPECT_EQ(unit[nals[0].header], 0x67);
    // The end excludes the zeros of the next start code.
    EXPECT_EQ(nals[0].end - nals[0].header, 3u);
    EXPECT_EQ(unit[nals[1].header], 0x68);  // behind a 3-byte start code
    EXPECT_EQ(nals[1].end - nals[1].header, 2u);
    EXPECT_EQ(nals[2].end, unit.size());
    std::vector<uint8_t> avcc;
    // The return value counts the appended bytes. Each start code becomes a 4-byte length, so the
    // two short ones grow by one byte each and 19 bytes become 21.
    EXPECT_EQ(h264_append_avcc(unit.data(), unit.size(), avcc), 4u + 3 + 4 + 2 + 4 + 4);
    const std::vector<uint8_t> expect = {0,    0,    0, 3, 0x67, 0xAA, 0xBB, 0,    0,    0,   2,
                                         0x68, 0xCC, 0, 0, 0,    4,    0x65, 0x11, 0x22, 0x33};
    EXPECT_EQ(avcc, expect);
}

// The one key-unit rule: the first slice decides, whatever comes before it.
TEST(KeyUnitRuleTest, FirstSliceDecides) {
    struct Case {
        const char* name;
        std::vector<uint8_t> unit;
        bool key;
    };
    // The low five bits of the byte behind a start code give the type: 0x65 is 5 (IDR slice) and
    // 0x41 is 1 (plain slice). Types 6, 7, 8 and 9 are passed over, and a unit that ends without a
    // slice is not a key unit. The header byte alone is enough, as the case ending in 0x65 shows.
    const Case cases[] = {
        {"IDR alone", {0, 0, 0, 1, 0x65, 0x88}, true},
        {"SPS PPS IDR", {0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88}, true},
        {"SEI first, then SPS PPS IDR",
         {0, 0, 0, 1, 0x06, 0x05, 0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65},
         true},
        {"SEI then IDR, 3-byte start codes", {0, 0, 1, 0x06, 0x05, 0, 0, 1, 0x65, 0x88}, true},
        {"delimiter first", {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x65, 0x88}, true},
        {"SEI then a plain slice", {0, 0, 0, 1, 0x06, 0x05, 0, 0, 0, 1, 0x41, 0x9A}, false},
        {"SPS without a slice", {0, 0, 0, 1, 0x67, 0x42, 0x00}, false},
        {"plain slice", {0, 0, 0, 1, 0x41, 0x9A}, false},
        {"plain slice before an IDR slice", {0, 0, 1, 0x41, 0x9A, 0, 0, 1, 0x65, 0x88}, false},
        {"no start code", {0x65, 0x88, 0x84, 0x00}, false},
        {"start code at the very end", {0, 0, 0, 1}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h264_is_key_unit(c.unit.data(), c.unit.size()), c.key) << c.name;
    EXPECT_FALSE(h264_is_key_unit(nullptr, 10));
}

TEST(KeyUnitRuleTest, LibX264UnitsWithSeiFirstAreKeyUnitsAtEveryGop) {
    const auto units = testing_support::make_h264_units_sei_first(160, 96, 25, 20, 10);
    ASSERT_EQ(units.size(), 20u);
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        // Checks the input: only with SEI in front does a key unit here test that the rule looks
        // past the first NAL unit.
        if (i % 10 == 0) {
            EXPECT_EQ(testing_support::first_nal_type(units[i]), 6);  // libx264's SEI comes first
        }
        EXPECT_EQ(h264_is_key_unit(units[i].data(), units[i].size()), i % 10 == 0);
    }
}

// ---- FLV bodies ----

TEST(FlvBodyTest, MetadataIs222BytesWithTheStreamValues) {
    rtmp_pusher_stream_info info;
    info.width = 1920;
    info.height = 1080;
    info.framerate = 60;
    const auto body = flv_metadata_body(info);
    ASSERT_EQ(body.size(), 222u);
    // Each AMF string has a marker byte and a 2-byte length in front. The 13 characters of the
    // first thus start at 3, and the 10 of the second at 16 + 3 = 19, which puts the type byte of
    // the following value at 29.
    EXPECT_EQ(std::string(body.begin() + 3, body.begin() + 16), "@setDataFrame");
    EXPECT_EQ(std::string(body.begin() + 19, body.begin() + 29), "onMetaData");
    EXPECT_EQ(body[29], 0x03);
    EXPECT_EQ((std::vector<uint8_t>(body.end() - 3, body.end())), (std::vector<uint8_t>{0, 0, 9}));
    auto number_after = [&](const std::string& key) {
        const std::optional<double> v = testing_support::amf_number_after(body, key);
        EXPECT_TRUE(v.has_value()) << key;
        // A missing key fails the check above and then yields -1, which matches none of the
        // expected values, so the remaining keys are still tested.
        return v.value_or(-1);
    };
    EXPECT_EQ(number_after("width"), 1920);
    EXPECT_EQ(number_after("height"), 1080);
    EXPECT_EQ(number_after("framerate"), 60);
    // The codec ids and the sample rate appear although info was given only a size and a frame
    // rate.
    EXPECT_EQ(number_after("videocodecid"), 7);
    EXPECT_EQ(number_after("audiosamplerate"), 48000);
    EXPECT_EQ(number_after("audiocodecid"), 10);
}

TEST(FlvBodyTest, AvcHeaderTakesLongParameterSetsWhole) {
    std::vector<uint8_t> sps(300, 0x55), pps(200, 0x66);
    sps[0] = 0x67;
    sps[1] = 100;
    sps[2] = 0;
    sps[3] = 42;
    const auto body = flv_avc_header_body(sps.data(), sps.size(), pps.data(), pps.size());
    // The 16 bytes around the sets are 5 of tag header, 6 of configuration record, 2 of SPS
    // length, 1 of PPS count and 2 of PPS length. Profile, compatibility and level are copied from
    // sps[1] to sps[3], and the length 300 reads 0x01 0x2C.
    ASSERT_EQ(body.size(), 16u + 300 + 200);
    EXPECT_EQ((std::vector<uint8_t>(body.begin(), body.begin() + 13)),
              (std::vector<uint8_t>{0x17, 0, 0, 0, 0, 1, 100, 0, 42, 0xFF, 0xE1, 0x01, 0x2C}));
    EXPECT_EQ(body[13 + 300], 0x01);
    EXPECT_EQ(body[14 + 300], 0x00);
    EXPECT_EQ(body[15 + 300], 200);
    EXPECT_EQ(body.back(), 0x66);
}

TEST(FlvBodyTest, VideoAndAudioTagHeaders) {
    // The payload already carries its length (0, 0, 0, 2), and flv_video_body puts only five bytes
    // in front. rtmp_pusher_send_video differs in that it adds the length itself.
    const uint8_t payload[] = {0, 0, 0, 2, 0x41, 0x9A};
    const auto v = flv_video_body(false, payload, sizeof payload);
    EXPECT_EQ((std::vector<uint8_t>(v.begin(), v.begin() + 5)),
              (std::vector<uint8_t>{0x27, 0x01, 0, 0, 0}));
    EXPECT_EQ(v.size(), 5u + sizeof payload);
    EXPECT_EQ(flv_video_body(true, payload, sizeof payload)[0], 0x17);
    const uint8_t frame[] = {0x21, 0x10};
    EXPECT_EQ(flv_aac_body(frame, 2), (std::vector<uint8_t>{0xAF, 0x01, 0x21, 0x10}));
    EXPECT_EQ(flv_aac_header_body(), (std::vector<uint8_t>{0xAF, 0x00, 0x11, 0x90}));
}

// ---- audio clock ----

struct ClockStep {
    // Milliseconds on the wall clock; expect_ts is relative to the stream's start. A count of 1
    // after the first step means the clock took a new base.
    uint32_t now;
    uint32_t expect_ts;
    uint32_t expect_count;
};

TEST(RtmpAudioClockTest, StepsAndRebase) {
    // A frame of 1024 samples at 48 kHz lasts 21.33 ms, so from a base of 500 the next stamps are
    // 521 and 542, fractions dropped. At 640 the count gives 542, 98 behind, and is kept; at 680
    // it would be 138 behind, so the stamp jumps to 680. Ahead, 521 against 480 is kept, while
    // about 5021 against 3000 re-bases.
    const uint32_t start = 100000;
    struct Case {
        const char* name;
        std::vector<ClockStep> steps;
    } cases[] = {
        {"counts 1024-sample frames from the first frame",
         {{start + 500, 500, 1}, {start + 521, 521, 2}, {start + 543, 542, 3}}},
        {"a clock one second behind re-bases",
         {{start + 500, 500, 1}, {start + 1600, 1600, 1}, {start + 1621, 1621, 2}}},
        // Sound lost on its way: the gap follows at once instead of a second later.
        {"a clock more than 100 ms behind re-bases",
         {{start + 500, 500, 1}, {start + 521, 521, 2}, {start + 680, 680, 1}}},
        {"a clock less than 100 ms behind keeps counting",
         {{start + 500, 500, 1}, {start + 600, 521, 2}, {start + 640, 542, 3}}},
        // Only 21 ms of frames counted while the wall clock went back: ahead by a few ms stays.
        {"a clock a little ahead keeps counting",
         {{start + 500, 500, 1}, {start + 480, 521, 2}, {start + 490, 542, 3}}},
        {"a clock more than a second ahead re-bases",
         {{start + 5000, 5000, 1}, {start + 3000, 3000, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One clock lives through all steps of a case, since each stamp builds on the base and
        // count left by the step before.
        RtmpAudioClock clock;
        for (const ClockStep& step : c.steps) {
            EXPECT_EQ(rtmp_audio_clock_step(clock, step.now, start), step.expect_ts);
            EXPECT_EQ(clock.count, step.expect_count);
            EXPECT_EQ(clock.last, step.expect_ts);
        }
    }
}

// ---- masking ----

TEST(RtmpMaskUrlTest, StreamKeysAndCredentialsAreHidden) {
    // A query string disappears together with the key, and user and password become one mask. A
    // URL that stops at the application has no key and comes back unchanged.
    struct {
        const char* url;
        const char* expect;
    } cases[] = {
        {"rtmp://live.example.com/app/secretkey", "rtmp://live.example.com/app/****"},
        {"rtmp://h:1935/live/key?token=abc", "rtmp://h:1935/live/****"},
        {"rtmp://user:pw@h/live/key", "rtmp://****@h/live/****"},
        {"rtmp://h/live", "rtmp://h/live"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char out[256];
        rtmp_pusher_mask_url(c.url, out, sizeof out);
        EXPECT_STREQ(out, c.expect) << c.url;
    }
}

// The status view tells destinations apart without showing a key, a password or a token: host,
// application and the key's last four characters.
TEST(RtmpUrlLabelTest, HostApplicationAndTheKeysLastFour) {
    // The last four characters are shown only when the key is longer than that: demo would be
    // revealed whole and becomes ****, while demo2 gives ...emo2. The query is cut off first, so
    // key?token=abcdef counts as three characters and no part of the token appears.
    struct {
        const char* url;
        const char* label;
    } cases[] = {
        {"rtmp://live.example.com/app/secretkey1234", "live.example.com/app ...1234"},
        {"rtmp://127.0.0.1:1935/live/demo", "127.0.0.1:1935/live ****"},
        {"rtmp://127.0.0.1:1935/live/demo2", "127.0.0.1:1935/live ...emo2"},
        {"rtmp://user:pw@h/live/streamkey", "h/live ...mkey"},
        {"rtmp://h:1935/live/key?token=abcdef", "h:1935/live ****"},
        {"rtmps://h/live", "h/live"},
        {"rtmp://h", "h"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rtmp_url_label(c.url), c.label) << c.url;
}

}  // namespace
