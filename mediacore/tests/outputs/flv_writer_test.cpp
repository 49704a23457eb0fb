// FLV file writer and the record writer's FLV mode: golden bytes of the file's start, the
// sequence headers, time stamps, the close patches, and real players on the result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mediacore/outputs/flv/flv_file_writer.h"
#include "mediacore/outputs/flv/flv_tag_cut.h"
#include "mediacore/outputs/record/record_writer.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/sandbox.h"

namespace {
using namespace testing_support;
using Bytes = std::vector<uint8_t>;

// One tag as read back: the body leaves out the 11-byte tag header and the size field behind it,
// and the time is already joined to 32 bits.
struct FlvTag {
    int type;
    uint32_t time;
    Bytes body;
    size_t offset;  // of the tag in the file
};

// Splits a file into its tags and checks the framing on the way. It starts at 13, past the
// nine-byte file header and the first previous-tag size of four bytes. A tag takes 11 bytes of
// header, its body and four bytes of size, so a five-byte body moves the position by 20.
std::vector<FlvTag> read_tags(const Bytes& file) {
    std::vector<FlvTag> tags;
    size_t pos = 13;
    while (pos + 11 <= file.size()) {
        // The body size is 24 bits, high byte first: 0, 1, 44 means 256 + 44 = 300.
        const size_t size = (size_t{file[pos + 1]} << 16) | (file[pos + 2] << 8) | file[pos + 3];
        // The low 24 bits of the time come first and the top eight follow in byte 7, so 0x01000000
        // is stored as 0, 0, 0, 1.
        const uint32_t time = (uint32_t{file[pos + 7]} << 24) | (file[pos + 4] << 16) |
                              (file[pos + 5] << 8) | file[pos + 6];
        // An incomplete tag ends the walk with pos short of the file's end, and the check after
        // the loop then fails.
        if (pos + 11 + size + 4 > file.size()) break;
        const size_t prev = pos + 11 + size;
        const uint32_t previous_size = (uint32_t{file[prev]} << 24) | (file[prev + 1] << 16) |
                                       (file[prev + 2] << 8) | file[prev + 3];
        EXPECT_EQ(previous_size, size + 11);
        tags.push_back(
            FlvTag{file[pos], time, Bytes(file.begin() + pos + 11, file.begin() + prev), pos});
        pos = prev + 4;
    }
    EXPECT_EQ(pos, file.size());
    return tags;
}

// An AMF property name: a two-byte length and the text, without a type marker. The high length
// byte is fixed at 0, so names must stay below 256 bytes.
Bytes amf_name(const std::string& name) {
    Bytes b = {0, static_cast<uint8_t>(name.size())};
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

// Takes the bit pattern of the double, so the expected bytes are spelled out by the test. The 0
// after the name is the AMF marker for a number, and the value follows high byte first.
Bytes amf_number(const std::string& name, uint64_t bits) {
    Bytes b = amf_name(name);
    b.push_back(0);
    for (int i = 7; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return b;
}

// Reads eight bytes, high byte first, back into a double. Shifting makes the result independent of
// the host's byte order.
double double_at(const Bytes& b, size_t at) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | b[at + i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Bytes 1 to 3, 0x42 0xC0 0x1E, are the profile, compatibility and level that must turn up again
// in the AVC sequence header.
const Bytes kSps = {0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x05, 0x07, 0xE8};
const Bytes kPps = {0x68, 0xCE, 0x3C, 0x80};
const Bytes kIdr = {0x65, 0x88, 0x84, 0x00, 0x33};
const Bytes kSlice = {0x41, 0x9A, 0x02, 0x11};

Bytes annexb(std::initializer_list<Bytes> nals) {
    Bytes out;
    for (const Bytes& n : nals) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

// The same NAL units as FLV stores them, with a four-byte length in place of the start code. Just
// the last length byte is filled in, so units must be shorter than 256 bytes.
Bytes avcc(std::initializer_list<Bytes> nals) {
    Bytes out;
    for (const Bytes& n : nals) {
        out.insert(out.end(), {0, 0, 0, static_cast<uint8_t>(n.size())});
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}
// Where a file cut short by a full disk ends whole: after its last tag whose header, body and
// previous-tag size are all there, with the largest video time it keeps.
TEST(FlvTagCut, KeepsTheLastWholeTag) {
    // Builds a whole tag: type, 24-bit size, time with its top byte last, three zero bytes of
    // stream id, filler body and the size of header plus body. It takes body + 15 bytes in the
    // file.
    const auto tag = [](uint8_t type, uint32_t time, size_t body) {
        Bytes t = {type,
                   uint8_t(body >> 16),
                   uint8_t(body >> 8),
                   uint8_t(body),
                   uint8_t(time >> 16),
                   uint8_t(time >> 8),
                   uint8_t(time),
                   uint8_t(time >> 24),
                   0,
                   0,
                   0};
        t.insert(t.end(), body, 0x55);
        const size_t previous = body + 11;
        t.insert(t.end(), {uint8_t(previous >> 24), uint8_t(previous >> 16), uint8_t(previous >> 8),
                           uint8_t(previous)});
        return t;
    };
    const Bytes head = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    // Header and first three tags come to 13 + 55 + 27 + 19 = 114 bytes.
    const Bytes start = cat({head, tag(18, 0, 40), tag(9, 0, 12), tag(8, 0, 4)});
    // Adds 315 + 35 + 215 bytes, so the cut cases must keep 114 + 565 = 679 bytes and a largest
    // video time of 80.
    const Bytes pictures = cat({start, tag(9, 40, 300), tag(8, 21, 20), tag(9, 80, 200)});
    const Bytes last = tag(9, 120, 500);
    Bytes bad_size = cat({pictures, last});
    // The size field holds 511, or 0x01FF; flipping its low byte makes it 0x0100, which no longer
    // matches the tag.
    bad_size.back() ^= 0xFF;
    Bytes odd_type = cat({pictures, last});
    // pictures.size() is the offset of the last tag's first byte, its type.
    odd_type[pictures.size()] = 0x33;
    const Bytes late = cat({pictures, tag(9, 0x01000000, 10)});
    // The kept size is the end of the last whole tag, 13 when the file header alone is whole, and
    // 0 when even that is missing or wrong. In the case of 20 bytes of 0x12, the bytes read as a
    // script tag whose body size, 0x121212, runs far past the end.
    const struct {
        const char* name;
        Bytes file;
        size_t kept;
        uint32_t largest_video_time;
    } cases[] = {
        {"whole", cat({pictures, last}), pictures.size() + last.size(), 120},
        {"cut inside the last body", cat({pictures, Bytes(last.begin(), last.begin() + 200)}),
         pictures.size(), 80},
        {"cut inside the last tag header", cat({pictures, Bytes(last.begin(), last.begin() + 5)}),
         pictures.size(), 80},
        {"cut inside the last previous-tag size",
         cat({pictures, Bytes(last.begin(), last.end() - 2)}), pictures.size(), 80},
        {"a previous-tag size that does not match", bad_size, pictures.size(), 80},
        {"a tag of no known type", odd_type, pictures.size(), 80},
        {"a time past 24 bits", late, late.size(), 0x01000000},
        {"the file header alone", head, head.size(), 0},
        {"the sequence headers cut short", cat({head, Bytes(20, 0x12)}), head.size(), 0},
        {"the file header cut short", Bytes(head.begin(), head.begin() + 9), 0, 0},
        {"no FLV", Bytes(100, 'x'), 0, 0},
        {"empty", Bytes(), 0, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so the cases expecting 0 also prove that the function
        // sets it when it keeps nothing.
        uint32_t largest = 99;
        const uint64_t kept = flv_whole_tags_end(
            c.file.size(),
            [&](uint64_t at, uint8_t* out, size_t n) {
                // The offset is compared first so that the subtraction cannot wrap below zero. A
                // read that does not fit fails as a whole and copies nothing.
                if (at > c.file.size() || n > c.file.size() - at) return false;
                std::memcpy(out, c.file.data() + at, n);
                return true;
            },
            &largest);
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(largest, c.largest_video_time) << c.name;
    }
}

}  // namespace

TEST(FlvWriter, GoldenStartOfAFileWithSpsPpsIdr) {
    TempDir dir;
    const std::string path = dir.path() + "/golden.flv";
    FlvWriter* w = flv_writer_open(path.c_str(), 30, 320, 240, 1, 48000, 2, 16);
    ASSERT_NE(w, nullptr);
    const Bytes aac = {0x21, 0x10, 0x04};
    // Returns 0 for audio it drops, whereas accepted audio returns its byte count, 3 further down.
    EXPECT_EQ(flv_writer_write_audio(w, aac.data(), 3, 0), 0);  // before the header: dropped
    const Bytes key = annexb({kSps, kPps, kIdr});
    // The first unit with SPS and PPS triggers the header tags, and its time of 500 becomes zero
    // for the video.
    EXPECT_EQ(flv_writer_write_video(w, key.data(), static_cast<int>(key.size()), 500), 0);
    EXPECT_EQ(flv_writer_write_audio(w, aac.data(), 3, 520), 3);
    const Bytes slice = annexb({kSlice});
    flv_writer_write_video(w, slice.data(), static_cast<int>(slice.size()), 533);
    EXPECT_EQ(flv_writer_write_audio(w, aac.data(), 3, 541), 3);
    ASSERT_EQ(flv_writer_close(w), 0);

    const Bytes file = read_file(path);
    ASSERT_GE(file.size(), 13u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 13),
              (Bytes{'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0}));
    const auto tags = read_tags(file);
    // In order: script data, AVC header, AAC header, key picture, audio, slice, audio. The audio
    // sent before the key picture is absent.
    ASSERT_EQ(tags.size(), 7u);

    // The numbers are doubles given by their bits: 0x4074000000000000 is 320, 0x406E000000000000
    // is 240, 0x403E000000000000 is 30 and 0x40E7700000000000 is 48000. The duration of 0.033 s
    // matches the last picture, 533 - 500 = 33 ms.
    const Bytes script = cat({{0x02},
                              amf_name("onMetaData"),
                              {0x08, 0, 0, 0, 11},
                              amf_number("duration", 0x3FA0E5604189374C),  // patched: 0.033 s
                              amf_number("width", 0x4074000000000000),
                              amf_number("height", 0x406E000000000000),
                              amf_number("framerate", 0x403E000000000000),
                              amf_number("videocodecid", 0x401C000000000000),
                              amf_number("audiosamplerate", 0x40E7700000000000),
                              amf_number("audiosamplesize", 0x4030000000000000),
                              amf_name("stereo"),
                              {0x01, 0x01},
                              amf_name("audiocodecid"),
                              {0x02, 0x00, 0x04, 'm', 'p', '4', 'a'},
                              amf_number("filesize", 0),  // patched, compared below
                              {0x00, 0x00, 0x09}});
    EXPECT_EQ(tags[0].type, 18);
    ASSERT_EQ(tags[0].body.size(), script.size());
    // Everything but the patched file size.
    const size_t filesize_at = script.size() - 3 - 8;
    // The body ends with the eight bytes of the file size and a three-byte end marker, so
    // everything up to 11 bytes before its end can be compared with the golden bytes.
    EXPECT_EQ(Bytes(tags[0].body.begin(), tags[0].body.begin() + filesize_at),
              Bytes(script.begin(), script.begin() + filesize_at));
    // The number counts the complete file, so it can be filled in only when the last tag has been
    // written.
    EXPECT_EQ(double_at(tags[0].body, filesize_at), static_cast<double>(file.size()));
    EXPECT_EQ(Bytes(tags[0].body.end() - 3, tags[0].body.end()), (Bytes{0, 0, 9}));

    // 0x17 marks a key frame in AVC and the 0 after it a sequence header. 0xFF announces four-byte
    // NAL lengths and 0xE1 one SPS, with the two-byte lengths of SPS and PPS in front of their
    // data.
    const Bytes avc_header = cat({{0x17, 0x00, 0, 0, 0, 0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00,
                                   static_cast<uint8_t>(kSps.size())},
                                  kSps,
                                  {0x01, 0x00, static_cast<uint8_t>(kPps.size())},
                                  kPps});
    EXPECT_EQ(tags[1].type, 9);
    EXPECT_EQ(tags[1].time, 0u);
    EXPECT_EQ(tags[1].body, avc_header);
    EXPECT_EQ(tags[2].type, 8);
    // The last two bytes pack five bits of object type 2, four of rate index 3 (48000) and four of
    // channel count 2: 00010 0011 0010 000 is 0x11 0x90.
    EXPECT_EQ(tags[2].body, (Bytes{0xAF, 0x00, 0x11, 0x90}));
    EXPECT_EQ(tags[3].type, 9);
    EXPECT_EQ(tags[3].time, 0u);
    // The parameter sets stay in the picture's own tag too, although the sequence header already
    // carries them.
    EXPECT_EQ(tags[3].body, cat({{0x17, 0x01, 0, 0, 0}, avcc({kSps, kPps, kIdr})}));
    EXPECT_EQ(tags[4].type, 8);
    // Audio has its own zero point: the first accepted frame came at 520 and is stored as 0, not
    // as 20.
    EXPECT_EQ(tags[4].time, 0u);
    EXPECT_EQ(tags[4].body, (Bytes{0xAF, 0x01, 0x21, 0x10, 0x04}));
    EXPECT_EQ(tags[5].time, 33u);
    // 0x27 marks an inter frame, where the key picture has 0x17.
    EXPECT_EQ(tags[5].body, cat({{0x27, 0x01, 0, 0, 0}, avcc({kSlice})}));
    // 541 - 520 = 21, counted from the first accepted audio frame.
    EXPECT_EQ(tags[6].time, 21u);
}

TEST(FlvWriter, AudioConfigFollowsTheSampleRateAndVideoOnlyFiles) {
    struct Case {
        int rate, channels, audio_on;
        Bytes header;  // empty: no audio header
    };
    // The rate index changes the bits in the middle: 44100 is index 4, giving 0x12 0x10, and 22050
    // with one channel is index 7, giving 00010 0111 0001 000, or 0x13 0x88.
    const Case cases[] = {
        {44100, 2, 1, {0xAF, 0x00, 0x12, 0x10}},
        {48000, 2, 1, {0xAF, 0x00, 0x11, 0x90}},
        {22050, 1, 1, {0xAF, 0x00, 0x13, 0x88}},
        {12345, 2, 1, {0xAF, 0x00, 0x12, 0x10}},  // unknown rates take index 4
        {48000, 2, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        TempDir dir;
        const std::string path = dir.path() + "/a.flv";
        FlvWriter* w =
            flv_writer_open(path.c_str(), 30, 64, 64, c.audio_on, c.rate, c.channels, 16);
        ASSERT_NE(w, nullptr);
        const Bytes key = annexb({kSps, kPps, kIdr});
        flv_writer_write_video(w, key.data(), static_cast<int>(key.size()), 0);
        // Any four bytes will do as audio here, as the writer does not parse them. With audio off
        // the call returns 0 and adds no tag.
        EXPECT_EQ(flv_writer_write_audio(w, key.data(), 4, 10), c.audio_on ? 4 : 0);
        ASSERT_EQ(flv_writer_close(w), 0);
        const Bytes file = read_file(path);
        // The flags byte adds 4 for audio and 1 for video.
        EXPECT_EQ(file[4], c.audio_on ? 5 : 1);
        const auto tags = read_tags(file);
        if (c.header.empty()) {
            // Script data, AVC header and key picture. With audio on, the AAC header comes third
            // and the audio frame last, which makes five.
            ASSERT_EQ(tags.size(), 3u);
            // Byte 17 is the low byte of the count: 1 marker + 2 length + 10 name bytes + 1 array
            // marker put the four count bytes at 14 to 17.
            EXPECT_EQ(tags[0].body[17], 7);  // count field of the six entries
        } else {
            ASSERT_EQ(tags.size(), 5u);
            EXPECT_EQ(tags[2].body, c.header);
        }
    }
}

TEST(FlvWriter, UnitsBeforeTheParameterSetsAreDroppedAndBadArgumentsIgnored) {
    TempDir dir;
    const std::string path = dir.path() + "/late.flv";
    FlvWriter* w = flv_writer_open(path.c_str(), 30, 64, 64, 1, 48000, 2, 16);
    ASSERT_NE(w, nullptr);
    const Bytes slice = annexb({kSlice});
    // A slice alone cannot start the file, since players need the SPS and PPS first.
    flv_writer_write_video(w, slice.data(), static_cast<int>(slice.size()), 0);
    flv_writer_write_video(w, nullptr, 10, 0);
    EXPECT_FALSE(w->header_written);
    // A unit with leading SEI: the header data starts at the SPS.
    const Bytes key = annexb({{0x06, 0x05, 0x01, 0x80}, kSps, kPps, kIdr});
    flv_writer_write_video(w, key.data(), static_cast<int>(key.size()), 1000);
    EXPECT_TRUE(w->header_written);
    // The leading SEI is left out, but the IDR after the parameter sets is still included.
    EXPECT_EQ(w->header_data, annexb({kSps, kPps, kIdr}));
    ASSERT_EQ(flv_writer_close(w), 0);
    const auto tags = read_tags(read_file(path));
    // Script data, two sequence headers and the key picture; the early slice left no tag.
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[3].body[0], 0x17);
    // A path that cannot be created gives null and no writer to close.
    EXPECT_EQ(
        flv_writer_open((dir.path() + "/no/such/dir.flv").c_str(), 30, 64, 64, 1, 48000, 2, 16),
        nullptr);
}

TEST(FlvWriter, TenSecondsOfRealMediaPlayAndPatchDurationAndSize) {
    TempDir dir;
    const std::string path = dir.path() + "/ten.flv";
    const int fps = 30;
    // One unit more than ten seconds' worth: unit 300 is stamped 300 * 1000 / 30 = 10000 ms, which
    // makes the duration exactly 10.0.
    const auto units = make_h264_units(320, 240, fps, fps * 10 + 1, fps);
    const auto aac = make_aac_frames(1000, 10 * 48000 / 1024);
    ASSERT_EQ(units.size(), static_cast<size_t>(fps * 10 + 1));
    FlvWriter* w = flv_writer_open(path.c_str(), fps, 320, 240, 1, 48000, 2, 16);
    ASSERT_NE(w, nullptr);
    size_t a = 0;
    for (size_t v = 0; v < units.size(); ++v) {
        const int32_t t = static_cast<int32_t>(v * 1000 / fps);
        // The offset of 200 must not show in the result, since the times in the file count from
        // the first picture.
        flv_writer_write_video(w, units[v].data(), static_cast<int>(units[v].size()), 200 + t);
        // Audio goes in after the picture it is due with, so the first frame finds the header
        // already written and is not dropped. Frame 2 is due at 2 * 1024 * 1000 / 48000 = 42 ms,
        // so it follows the picture at 66 ms.
        while (a < aac.size() && static_cast<int32_t>(a * 1024 * 1000 / 48000) <= t) {
            flv_writer_write_audio(w, aac[a].data(), static_cast<int>(aac[a].size()),
                                   200 + static_cast<int32_t>(a * 1024 * 1000 / 48000));
            ++a;
        }
    }
    ASSERT_EQ(flv_writer_close(w), 0);
    const Bytes file = read_file(path);
    const auto tags = read_tags(file);
    ASSERT_FALSE(tags.empty());
    // The first number starts at 29: 13 bytes for "onMetaData" with its marker and length, 5 for
    // the array marker and count, 10 for the name "duration" and its length, and 1 number marker.
    const Bytes& script = tags[0].body;
    // "duration" and "filesize" are the first and last numbers of the array.
    EXPECT_DOUBLE_EQ(double_at(script, 13 + 5 + 2 + 8 + 1), 10.0);
    // Eight bytes of number and the three-byte end marker make the 11.
    EXPECT_EQ(double_at(script, script.size() - 11), static_cast<double>(file.size()));
    const ProbeResult probe = ffprobe(path);
    EXPECT_EQ(probe.video_codec, "h264");
    EXPECT_EQ(probe.audio_codec, "aac");
    EXPECT_EQ(probe.width, 320);
    EXPECT_NEAR(probe.duration, 10.0, 0.2);
    std::string errors;
    EXPECT_TRUE(ffmpeg_decodes_cleanly(path, &errors)) << errors;
}

TEST(RecordWriterFlvMode, RecordsAPlayableFlvWithAudio) {
    TempDir dir;
    const std::string path = dir.path() + "/mode.flv";
    const auto units = make_h264_units(320, 240, 30, 60, 30);
    // 94 frames of 1024 samples at 48000 Hz last about two seconds, as do 60 pictures at 30 per
    // second.
    const auto aac = make_aac_frames(1000, 94);
    // The mode is a global switch that counts when a recording starts. It goes back to 0 before
    // the first ASSERT, so a failure cannot leave it on for later tests, and the running recording
    // stays FLV.
    record_writer_set_flv_mode(1);
    EXPECT_EQ(record_writer_flv_mode(), 1);
    record_writer* c = record_writer_start(path.c_str(), 320, 240, 30, 2, 48000);
    record_writer_set_flv_mode(0);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->flv, nullptr);
    EXPECT_EQ(c->writer, nullptr);
    // Audio queued before any video is dropped by the writer thread.
    record_writer_push_audio(c, aac[0].data(), static_cast<int>(aac[0].size()));
    // Waits until the early frame has been taken off the list; if video were pushed while it was
    // still queued, it might be kept.
    ASSERT_TRUE(wait_until([&] { return safe_list_count(&c->audio_list) == 0; }));
    size_t a = 1;
    for (size_t v = 0; v < units.size(); ++v) {
        record_writer_push_video(c, units[v].data(), static_cast<int>(units[v].size()));
        // Frame a is due when a * 1024 / 48000 <= v / 30, multiplied out to stay in integers. At v
        // = 2 the limit is 96000, and a = 3 gives 92160, so frames up to 3 have been pushed by
        // then.
        while (a < aac.size() && a * 1024 * 30 <= v * 48000) {
            record_writer_push_audio(c, aac[a].data(), static_cast<int>(aac[a].size()));
            ++a;
        }
        // Keep the list short, as pictures coming at their pace would.
        ASSERT_TRUE(wait_until([&] { return safe_list_count(&c->video_list) < 20; }));
    }
    // The stop writes the pictures still queued first.
    record_writer_stop_record(c);
    const auto tags = read_tags(read_file(path));
    int video = 0, audio = 0;
    for (const auto& t : tags) {
        video += t.type == 9;
        audio += t.type == 8;
    }
    // 60 units and one sequence header, so the short queue and the stop may not lose a picture.
    EXPECT_EQ(video, 61);  // sequence header and every unit
    EXPECT_GT(audio, 40);
    const ProbeResult probe = ffprobe(path);
    EXPECT_EQ(probe.video_codec, "h264");
    EXPECT_EQ(probe.audio_codec, "aac");
    std::string errors;
    EXPECT_TRUE(ffmpeg_decodes_cleanly(path, &errors)) << errors;
}
