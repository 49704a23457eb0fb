/*
 * Checks the code that turns a size and rate into a reduced-blanking timing, packs that timing
 * into an EDID, and reads a descriptor back. A custom EDID is expected to be the template with its
 * first detailed timing and block 0 checksum replaced. When no timing can be made or the numbers
 * do not fit the descriptor, the caller is told so or gets the template. Expected values are fixed
 * numbers and bytes, so a fault shared by the packing and the reading code still shows.
 */
#include "panelui/video/edid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An EDID block is valid when its 128 bytes add up to 0 modulo 256, its last byte making up the
// difference. An edit to the template must therefore adjust byte 127 or 255 as well.
TEST(EdidTemplate, BothBlocksSumToZero) {
    EXPECT_EQ(edid_block_sum(kEdidTemplate), 0);
    EXPECT_EQ(edid_block_sum(kEdidTemplate + kEdidBlockSize), 0);
    EdidTiming first = edid_descriptor_read(kEdidTemplate + kEdidFirstDescriptor);
    EXPECT_EQ(first.width, 3840);
    EXPECT_EQ(first.height, 2160);
    EXPECT_EQ(first.rate, 60);
}

TEST(ReducedBlanking, TimingOfACustomSize) {
    const struct {
        int w, h, rate;
        uint32_t clock;
        int hblank, vblank, hfront;
    } cases[] = {
        {1920, 1080, 60, 13800, 160, 31, 48},
        {1280, 720, 60, 6400, 160, 21, 48},
        {1366, 768, 60, 7200, 154, 22, 42},  // width not a multiple of 8
    };
    for (const auto& c : cases) {
        ReducedBlankingTiming t{};
        ASSERT_TRUE(reduced_blanking_timing(c.w, c.h, c.rate, &t)) << c.w;
        EXPECT_EQ(t.pixel_clock, c.clock) << c.w;
        EXPECT_EQ(t.hblank, c.hblank) << c.w;
        EXPECT_EQ(t.vblank, c.vblank) << c.w;
        EXPECT_EQ(t.hfront, c.hfront) << c.w;
        EXPECT_EQ(t.vfront, 3);
        EXPECT_EQ(t.hsync, 32);
        EXPECT_EQ(t.vsync, 4);
        EXPECT_EQ(custom_timing_pixel_clock(c.w, c.h, c.rate), c.clock);
    }
}

TEST(ReducedBlanking, NoTimingForImpossibleInput) {
    // A rate of 3000 fails although every number is positive: a frame lasts 333 microseconds, less
    // than the 460 that reduced blanking needs for the vertical blank alone.
    const struct {
        int w, h, rate;
    } cases[] = {{1920, 1080, 0}, {1920, 0, 60}, {0, 1080, 60}, {-8, 1080, 60}, {1920, 1080, 3000}};
    for (const auto& c : cases) {
        ReducedBlankingTiming t{};
        EXPECT_FALSE(reduced_blanking_timing(c.w, c.h, c.rate, &t))
            << c.w << " " << c.h << " " << c.rate;
        EXPECT_EQ(custom_timing_pixel_clock(c.w, c.h, c.rate), 0u);
        // The buffer is deliberately left unset, so the comparison also proves that a failed build
        // writes all of it.
        uint8_t edid[kEdidSize];
        edid_custom_build(c.w, c.h, c.rate, edid);
        EXPECT_EQ(0, std::memcmp(edid, kEdidTemplate, kEdidSize)) << "the template is sent";
    }
}

TEST(EdidCustom, DescriptorOf1920x1080At60) {
    uint8_t edid[kEdidSize];
    edid_custom_build(1920, 1080, 60, edid);
    // Sizes are split into a low byte and a shared byte of high nibbles: 1920 is 0x780 and 160 is
    // 0x0A0, giving 80, A0 and then 70. The clock is stored low byte first, 13800 being 0x35E8.
    const std::vector<uint8_t> expected = {
        0xE8, 0x35,                    // 13800 x 10 kHz
        0x80, 0xA0, 0x70,              // width 1920, blank 160
        0x38, 0x1F, 0x40,              // height 1080, blank 31
        0x30, 0x20, 0x34, 0x00,        // front porches 48 and 3, syncs 32 and 4
        0x54, 0x4F, 0x21, 0x00, 0x00,  // image size and borders of the template
        0x18,
    };
    EXPECT_EQ(std::vector<uint8_t>(edid + 54, edid + 72), expected);
    EXPECT_EQ(edid_block_sum(edid), 0);
    EXPECT_EQ(edid_block_sum(edid + kEdidBlockSize), 0);
    // The comparison stops before byte 127, the block's checksum, which has to change with the
    // descriptor.
    EXPECT_EQ(0, std::memcmp(edid + 72, kEdidTemplate + 72, 127 - 72)) << "rest of block 0";
    EXPECT_EQ(0, std::memcmp(edid + 128, kEdidTemplate + 128, 128)) << "extension unchanged";

    EdidTiming back = edid_descriptor_read(edid + kEdidFirstDescriptor);
    EXPECT_EQ(back.width, 1920);
    EXPECT_EQ(back.height, 1080);
    EXPECT_EQ(back.rate, 60);
}

TEST(EdidCustom, TimingDescriptorWrapper) {
    uint8_t edid[kEdidSize];
    edid_custom_build(1920, 1080, 60, edid);
    uint8_t descriptor[18];
    // Starting from the template's descriptor gives the image size, borders and flags the same
    // values as in the built EDID, whether or not the call writes them.
    std::memcpy(descriptor, kEdidTemplate + 54, sizeof descriptor);
    ASSERT_TRUE(edid_timing_descriptor(1920, 1080, 60, descriptor));
    EXPECT_EQ(0, std::memcmp(descriptor, edid + 54, sizeof descriptor));
    uint8_t untouched[18] = {};
    for (const int rate : {0, -1, 100000})
        EXPECT_FALSE(edid_timing_descriptor(1920, 1080, rate, untouched)) << rate;
    EXPECT_FALSE(edid_timing_descriptor(0, 1080, 60, untouched));
    EXPECT_FALSE(edid_timing_descriptor(1920, 1080, 60, nullptr));
    // A refused call must leave the caller's bytes alone; the buffer has been through four
    // refusals by now.
    EXPECT_EQ(std::vector<uint8_t>(untouched, untouched + 18), std::vector<uint8_t>(18, 0));
}

// Width and height have 12 bits each in the descriptor, so 4095 is the largest that fits and 4096
// would be stored as 0. The 4095x4095 case runs at 24 Hz to keep its clock, about 422 MHz, within
// the clock field too.
TEST(EdidCustom, OversizeKeepsTheTemplateTiming) {
    for (auto size : {std::pair<int, int>{4096, 2160}, {1920, 4096}}) {
        uint8_t edid[kEdidSize];
        edid_custom_build(size.first, size.second, 30, edid);
        EXPECT_EQ(0, std::memcmp(edid, kEdidTemplate, kEdidSize)) << size.first;
    }
    uint8_t edid[kEdidSize];
    edid_custom_build(4095, 4095, 24, edid);
    EdidTiming back = edid_descriptor_read(edid + kEdidFirstDescriptor);
    EXPECT_EQ(back.width, 4095);
    EXPECT_EQ(back.height, 4095);
    EXPECT_EQ(edid_block_sum(edid), 0);
}

// A clock above the descriptor's 16-bit field would be cut and read back as another rate: such a
// timing is refused, and the largest that fit are kept whole.
TEST(EdidCustom, ClockAboveTheFieldIsRefused) {
    // The field ends at 65535, or 655.35 MHz. 3840x2160 needs about 671 MHz at 75 Hz and is
    // refused, but 533 MHz at 60 Hz fits. 4096x2160 at 120 Hz breaks both limits and reports
    // Template, so the size is judged before the clock.
    const struct {
        int w, h, rate;
        EdidCustomResult result;
    } cases[] = {
        {3840, 2160, 120, EdidCustomResult::Refused},  {3840, 2160, 75, EdidCustomResult::Refused},
        {3840, 2160, 60, EdidCustomResult::Custom},    {2560, 1440, 144, EdidCustomResult::Custom},
        {4096, 2160, 120, EdidCustomResult::Template},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.rate);
        uint8_t edid[kEdidSize];
        EXPECT_EQ(edid_custom_build(c.w, c.h, c.rate, edid), c.result);
        if (c.result != EdidCustomResult::Custom) continue;
        const EdidTiming back = edid_descriptor_read(edid + kEdidFirstDescriptor);
        EXPECT_EQ(back.width, c.w);
        EXPECT_EQ(back.height, c.h);
        EXPECT_EQ(back.rate, c.rate);
    }
}

// A descriptor with the given clock (10 kHz), active size and totals.
std::vector<uint8_t> descriptor(int clock, int w, int h, int htotal, int vtotal) {
    // Porches and syncs stay zero because the rate depends on the clock and the totals alone, a
    // total being active size plus blank.
    ReducedBlankingTiming t{};
    t.pixel_clock = static_cast<uint32_t>(clock);
    t.width = static_cast<uint16_t>(w);
    t.height = static_cast<uint16_t>(h);
    t.hblank = static_cast<uint16_t>(htotal - w);
    t.vblank = static_cast<uint16_t>(vtotal - h);
    std::vector<uint8_t> d(kEdidDescriptorSize, 0);
    edid_descriptor_build(t, d.data());
    return d;
}

TEST(EdidRead, RateSnapsToNominalValues) {
    // The rate is the clock over the product of the totals, with the fraction cut: 59340000 /
    // (2200 x 1125) is 23.98 and reads as 23. A result within 2 of a nominal rate then becomes
    // that rate, so 48 reads as 50 and 47 stays.
    const struct {
        int clock, w, h, htotal, vtotal, rate;
    } cases[] = {
        {14850, 1920, 1080, 2200, 1125, 60},
        {14835, 1920, 1080, 2200, 1125, 60},  // 59.94
        {13613, 1920, 1080, 2200, 1125, 55},  // no nominal rate near
        {11880, 1920, 1080, 2200, 1125, 50},  // 48
        {11633, 1920, 1080, 2200, 1125, 47},
        {7425, 1280, 720, 1650, 750, 60},
        {18563, 1920, 1080, 2200, 1125, 75},
        {29700, 1920, 1080, 2200, 1125, 120},
        {35640, 1920, 1080, 2200, 1125, 144},
        {14108, 1920, 1080, 2200, 1125, 57},  // 57: just outside 60's reach
        {15345, 1920, 1080, 2200, 1125, 60},  // 62: just inside
        {15593, 1920, 1080, 2200, 1125, 63},  // 63: just outside
        // Low rates keep their value: only 50, 60, 75, 120 and 144 are snapped to.
        {5445, 1920, 1080, 2200, 1125, 22},  // 22
        {5934, 1920, 1080, 2200, 1125, 23},  // 23.976
        {6188, 1920, 1080, 2200, 1125, 25},  // 25.0
        {6435, 1920, 1080, 2200, 1125, 26},  // 26
        {6930, 1920, 1080, 2200, 1125, 28},  // 28
        {7418, 1920, 1080, 2200, 1125, 29},  // 29.97
        {8168, 1920, 1080, 2200, 1125, 33},  // no nominal rate near
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> d = descriptor(c.clock, c.w, c.h, c.htotal, c.vtotal);
        EdidTiming t = edid_descriptor_read(d.data());
        EXPECT_EQ(t.width, c.w) << c.clock;
        EXPECT_EQ(t.height, c.h) << c.clock;
        EXPECT_EQ(t.rate, c.rate) << c.clock;
    }
}

// With zero totals there is nothing to divide by, so the reader has to answer 0 before it computes
// a rate.
TEST(EdidRead, EmptyDescriptorHasNoRate) {
    const uint8_t zeros[kEdidDescriptorSize] = {};
    EdidTiming t = edid_descriptor_read(zeros);
    EXPECT_EQ(t.width, 0);
    EXPECT_EQ(t.height, 0);
    EXPECT_EQ(t.rate, 0);
}

}  // namespace
