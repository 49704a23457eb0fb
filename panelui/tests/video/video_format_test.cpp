/*
 * Checks the format table and its look-ups, the custom format computed at run time, and the
 * filling of the input and output slots in the settings record. A look-up takes an id, resolves
 * the ids that stand for something else, and reads a table row, the custom format's words or the
 * custom timing. The slot tests compare raw bytes, because the layout of the record matters as
 * well as its values. Settings and custom timing are global, so the fixture restores both before
 * each test.
 */
#include "panelui/video/video_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"

namespace {

class VideoFormat : public ::testing::Test {
  protected:
    // The default values matter to the tests: they give custom format 3840x2160x50, input
    // reference 10 and a 60 Hz output. The custom timing needs its own reset, as it is reached
    // apart from the settings.
    void SetUp() override {
        settings_records_clear();
        settings_defaults();
        *custom_timing_get() = CustomTiming{};
    }
};

// 64-bit FNV-1a: each byte is mixed in by exclusive or before the multiplication, which wraps
// modulo 2^64. Reading the text as unsigned char keeps bytes above 127 from being sign-extended
// into the upper bits.
uint64_t fnv1a(const std::string& text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Every row, name and size of the table, hashed in one canonical text. The constant was taken once
// from the published table.
TEST_F(VideoFormat, WholeTableMatchesItsGoldenChecksum) {
    // The separators keep neighbouring numbers apart, so 1 and 23 cannot hash like 12 and 3.
    // Changing the order of the fields or the separators changes the checksum just as an edit to
    // the table does.
    std::string canon;
    for (int id = 0; id < kFormatRows; ++id) {
        const VideoFormatRow& r = kFormatTable[id];
        // A size word holds the width in its low 16 bits and the height in its high 16 bits.
        uint32_t size = kFormatSizeTable[r.size_index];
        canon += std::to_string(id) + "|" + kFormatNames[id] + "|" + std::to_string(r.size_index) +
                 "|" + std::to_string(size & 0xFFFF) + "|" + std::to_string(size >> 16);
        for (uint32_t v : {uint32_t(r.htotal), uint32_t(r.vtotal), uint32_t(r.hstart),
                           uint32_t(r.vstart), uint32_t(r.rate), uint32_t(r.hsync),
                           uint32_t(r.vsync), uint32_t(r.polarity), r.clock})
            canon += "|" + std::to_string(v);
        canon += "\n";
    }
    // The length is checked beside the hash as a hint: if it still holds while the hash fails, the
    // table changed without changing the length of the text.
    EXPECT_EQ(canon.size(), 7423u);
    EXPECT_EQ(fnv1a(canon), 0x54693b701c3c3667ull);
}

TEST_F(VideoFormat, FindBySizeAndRate) {
    // The rate may be off by 1 Hz: 59 and 61 find the 60 Hz row, 62 finds nothing and gives 126.
    // Where several rows fit, these cases expect the lowest id, as with 76 before 77.
    const struct {
        int w, h, rate, id;
    } cases[] = {
        {3840, 2160, 60, 76},  // not 77, which has the same size and rate byte
        {1920, 1080, 59, 10}, {1920, 1080, 61, 10}, {1920, 1080, 62, 126},
        {1920, 1080, 50, 12}, {3840, 2160, 24, 73},  // 85 carries the rate byte 25
        {4096, 2160, 30, 80}, {720, 480, 60, 0},    {1440, 480, 60, 71},
        {1440, 864, 60, 126},  // size 12 is in no row
        {0, 0, 0, 126},
    };
    for (const auto& c : cases)
        EXPECT_EQ(video_format_find(c.w, c.h, c.rate), c.id) << c.w << "x" << c.h << "@" << c.rate;
}

TEST_F(VideoFormat, LookUpsOfRowsAndSpecialIds) {
    // Names are labels and cannot be parsed for sizes: 71 is called 720x480 but is 1440 wide, and
    // 84 is called 3840 but is 4096 wide. For the interlaced rows 38 and 71 the field height is
    // half the height, while the vertical total stays that of the whole frame. Ids beyond the
    // table, such as 200, get the figures of 1024x768x60 under the name UNKNOWN.
    const struct {
        int id;
        const char* name;
        int width, height, field_height, rate, htotal, vtotal, hpol, vpol;
    } cases[] = {
        {0, "720x480x60", 720, 480, 480, 60, 858, 525, 1, 1},
        {38, "1920x1080x60i", 1920, 1080, 540, 60, 2200, 1125, 0, 0},
        {71, "720x480x60i_2", 1440, 480, 240, 60, 1716, 525, 1, 1},
        {84, "3840x2160x29.97", 4096, 2160, 2160, 30, 4400, 2250, 0, 0},
        {122, "8192x1080x59.94", 8192, 1080, 1080, 60, 2200, 1125, 0, 0},
        {50, "1920x1200x60", 1920, 1200, 1200, 60, 2080, 1235, 0, 1},
        {126, "UNDEFINE", 1024, 768, 768, 60, 1344, 806, 1, 1},
        {127, "NO INPUT", 1024, 768, 768, 60, 1344, 806, 1, 1},
        {200, "UNKNOWN", 1024, 768, 768, 60, 1344, 806, 1, 1},
        {255, "UNKNOWN", 1024, 768, 768, 60, 1344, 806, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(video_format_name(c.id), c.name);
        EXPECT_EQ(video_format_width(c.id), c.width);
        EXPECT_EQ(video_format_height(c.id), c.height);
        EXPECT_EQ(video_format_field_height(c.id), c.field_height);
        EXPECT_EQ(video_format_rate(c.id), c.rate);
        EXPECT_EQ(video_format_htotal(c.id), c.htotal);
        EXPECT_EQ(video_format_vtotal(c.id), c.vtotal);
        EXPECT_EQ(video_format_hsync_polarity(c.id), c.hpol);
        EXPECT_EQ(video_format_vsync_polarity(c.id), c.vpol);
    }
    EXPECT_EQ(video_format_size(200), (768u << 16) | 1024u);
    // The start counts from the leading edge of sync, so it covers sync and back porch: 296 + 1024
    // leaves 24 of the 1344 pixels for the front porch.
    EXPECT_EQ(video_format_hstart(200), 296);
    EXPECT_EQ(video_format_vstart(200), 35);
    EXPECT_EQ(video_format_hsync(200), 136);
    EXPECT_EQ(video_format_vsync(200), 6);
}

TEST_F(VideoFormat, InputFormatIdStandsForByte1404AndKeepsItsName) {
    // 38 is among the targets because it is interlaced: its field height differs from its height,
    // so a look-up that skipped the resolving step would show.
    const int looked_up[] = {10, 76, 38};
    for (int target : looked_up) {
        settings_get()->input_format_ref = static_cast<uint8_t>(target);
        EXPECT_STREQ(video_format_name(125), "INPUT FORMAT");
        EXPECT_EQ(video_format_size(125), video_format_size(target));
        EXPECT_EQ(video_format_field_height(125), video_format_field_height(target));
        EXPECT_EQ(video_format_rate(125), video_format_rate(target));
        EXPECT_EQ(video_format_htotal(125), video_format_htotal(target));
        EXPECT_EQ(video_format_vstart(125), video_format_vstart(target));
    }
    // A record that points 125 at itself must not hang the look-ups.
    settings_get()->input_format_ref = 125;
    // A reference to itself falls back to row 10, which is why the width below is 1920.
    EXPECT_EQ(video_format_resolve(125), 10);
    EXPECT_EQ(video_format_width(125), 1920);
}

TEST_F(VideoFormat, CustomFormatName) {
    EXPECT_STREQ(video_format_name(124), "3840x2160x50 CUSTOM");
    // The words are unsigned but printed as signed numbers, so 0xFFFFFFFF appears as -1. The wide
    // values also make long names, which must come out whole.
    const struct {
        uint32_t w, h, rate;
        const char* name;
    } cases[] = {
        {1280, 720, 60, "1280x720x60 CUSTOM"},
        {65535, 65535, 65535, "65535x65535x65535 CUSTOM"},
        {0xFFFFFFFFu, 0x80000000u, 2000000000u, "-1x-2147483648x2000000000 CUSTOM"},
    };
    // The words are stored directly, without computing a timing, so the name has to come from them
    // at the time of the call.
    for (const auto& c : cases) {
        *custom_format_get() = {c.w, c.h, c.rate, 0};
        EXPECT_STREQ(video_format_name(124), c.name);
    }
}

TEST_F(VideoFormat, CustomFormatComputeExamples) {
    // The totals are size plus blank, and the vertical start is the blank less a front porch of 3
    // lines: 1111 - 1080 - 3 = 28. The horizontal start stays 112, sync 32 plus back porch 80,
    // even for 1366, where the total is 1360 + 160 = 1520.
    const struct {
        int w, h, rate;
        int htotal, vtotal, vstart;
    } cases[] = {
        {1920, 1080, 60, 2080, 1111, 28},
        {1280, 720, 60, 1440, 741, 18},
        {1366, 768, 60, 1520, 790, 19},  // width not a multiple of 8
        {3840, 2160, 30, 4000, 2191, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.rate);
        ASSERT_EQ(custom_format_compute(c.w, c.h, c.rate), 1);
        const CustomTiming* t = custom_timing_get();
        EXPECT_EQ(t->htotal, c.htotal);
        EXPECT_EQ(t->vtotal, c.vtotal);
        EXPECT_EQ(t->vstart, c.vstart);
        EXPECT_EQ(t->hstart, 112);
        EXPECT_EQ(t->hsync, 32);
        EXPECT_EQ(t->vsync, 4);
        EXPECT_EQ(t->polarity, 0);
        // A successful call must update two places, the custom timing and the stored width, height
        // and rate. The look-ups of id 124 read from both, so updating one alone would mix two
        // formats.
        EXPECT_EQ(custom_format_width_get(), uint32_t(c.w));
        EXPECT_EQ(custom_format_height_get(), uint32_t(c.h));
        EXPECT_EQ(custom_format_rate_get(), uint32_t(c.rate));
        EXPECT_EQ(video_format_width(124), c.w);
        EXPECT_EQ(video_format_height(124), c.h);
        EXPECT_EQ(video_format_rate(124), c.rate);
        EXPECT_EQ(video_format_vtotal(124), c.vtotal);
        EXPECT_EQ(video_format_size(124), (uint32_t(c.h) << 16) | uint32_t(c.w));
    }
}

TEST_F(VideoFormat, CustomFormatComputeRefusesWhatNoTimingFits) {
    // A good timing is stored first so that a refused call has something to damage. Refusal has to
    // come before the first write.
    ASSERT_EQ(custom_format_compute(1920, 1080, 60), 1);
    const CustomTiming before = *custom_timing_get();
    // 70000 does not fit the 16-bit halves of a size word. At 5000 Hz a frame lasts 200
    // microseconds, less than the 460 of vertical blank. 16x1 at 1 Hz shows that positive numbers
    // can also be too small.
    const struct {
        int w, h, rate;
    } refused[] = {{1920, 1080, 0},    {1920, 0, 60},     {0, 1080, 60},     {-8, 1080, 60},
                   {1920, -1, 60},     {1920, 1080, -30}, {70000, 1080, 60}, {1920, 70000, 60},
                   {1920, 1080, 5000}, {16, 1, 1}};
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.rate);
        EXPECT_EQ(custom_format_compute(c.w, c.h, c.rate), 0);
        EXPECT_EQ(std::memcmp(custom_timing_get(), &before, sizeof before), 0);
        EXPECT_EQ(custom_format_width_get(), 1920u);
        EXPECT_EQ(custom_format_height_get(), 1080u);
        EXPECT_EQ(custom_format_rate_get(), 60u);
    }
}

// Spells out a record's bytes from pairs of value and width, low byte first. A width may be 4 at
// most, since a shift by 32 or more is undefined for a 32-bit value; longer runs are split into
// several pairs.
std::vector<uint8_t> le(std::initializer_list<std::pair<uint32_t, int>> fields) {
    std::vector<uint8_t> out;
    for (auto [value, width] : fields)
        for (int i = 0; i < width; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

TEST_F(VideoFormat, InputSlotFillByteImage) {
    // The height here is that of a field, 540 for id 38, where the output slot holds the full
    // 1080. The second byte is 3 for id 0, whose sync polarities are both 1. The image adds up to
    // 24 bytes.
    const struct {
        int id;
        std::vector<uint8_t> image;
    } cases[] = {
        {76, le({{76, 1},
                 {0, 1},
                 {4400, 2},
                 {2250, 2},
                 {384, 2},
                 {81, 2},
                 {3840, 2},
                 {2160, 2},
                 {88, 2},
                 {10, 2},
                 {0, 2},
                 {60, 1},
                 {0, 1},
                 {0xEEEE, 2}})},
        {38, le({{38, 1},
                 {0, 1},
                 {2200, 2},
                 {1125, 2},
                 {188, 2},
                 {39, 2},
                 {1920, 2},
                 {540, 2},
                 {44, 2},
                 {5, 2},
                 {0, 2},
                 {60, 1},
                 {0, 1},
                 {0xEEEE, 2}})},
        {0, le({{0, 1},
                {3, 1},
                {858, 2},
                {525, 2},
                {122, 2},
                {35, 2},
                {720, 2},
                {480, 2},
                {62, 2},
                {6, 2},
                {0, 2},
                {60, 1},
                {0, 1},
                {0xEEEE, 2}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Filling the slot with 0xEE first shows which bytes the call leaves alone: the last two
        // must still hold it.
        std::memset(&settings_get()->inputs[2], 0xEE, sizeof(InputFormatSlot));
        settings_get()->input_flags[2] = 0;
        input_format_slot_fill(2, c.id);
        ASSERT_EQ(c.image.size(), sizeof(InputFormatSlot));
        // The range runs from this slot to the start of the next, so padding inside the slot is
        // compared as well.
        EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&settings_get()->inputs[2]),
                                       reinterpret_cast<uint8_t*>(&settings_get()->inputs[3])),
                  c.image);
        EXPECT_EQ(settings_get()->input_flags[2], 1);
    }
}

TEST_F(VideoFormat, OutputSlotFillByteImage) {
    std::memset(&settings_get()->outputs[1], 0xEE, sizeof(OutputTimingSlot));
    output_timing_slot_fill(1, 38);
    // The five 0xEE bytes after the ninth field bring the offset from 19 to 24, where the 4-byte
    // values begin. They and the last three bytes must stay as they were, and the image totals 40
    // bytes.
    std::vector<uint8_t> expected = le({{38, 1},
                                        {0, 1},
                                        {2200, 2},
                                        {1125, 2},
                                        {188, 2},
                                        {40, 2},
                                        {1920, 2},
                                        {1080, 2},
                                        {44, 2},
                                        {5, 2},
                                        {0, 1},
                                        {0xEEEEEEEE, 4},
                                        {0xEE, 1},
                                        {1000, 4},
                                        {0xD0000000u, 4},
                                        {0xD000D000u, 4},
                                        {1, 1},
                                        {0xEEEEEE, 3}});
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&settings_get()->outputs[1]),
                                   reinterpret_cast<uint8_t*>(&settings_get()->outputs[2])),
              expected);
}

TEST_F(VideoFormat, SlotFillIgnoresIndexesOutOfRange) {
    // The whole record is copied, not just the slots, because a write through a wrong index would
    // land in some neighbouring field.
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(settings_get()),
                                reinterpret_cast<uint8_t*>(settings_get()) + sizeof(UserSetting));
    input_format_slot_fill(6, 10);
    input_format_slot_fill(-1, 10);
    output_timing_slot_fill(4, 10);
    EXPECT_EQ(std::memcmp(settings_get(), before.data(), before.size()), 0);
}

// The rate follows the format id in output 0 at each call: id 12 is 1920x1080 at 50 Hz. Id 124 has
// no fixed rate and takes the custom format's rate word, 50 in the defaults.
TEST_F(VideoFormat, OutputRateFollowsTheOutputFormat) {
    EXPECT_EQ(settings_output_rate(), 60);
    settings_get()->outputs[0].format_id = 12;
    EXPECT_EQ(settings_output_rate(), 50);
    settings_get()->outputs[0].format_id = 124;
    EXPECT_EQ(settings_output_rate(), 50) << "custom rate word";
}

}  // namespace
