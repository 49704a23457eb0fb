/*
 * Checks the questions asked about a format id beyond plain table look-ups: its pixel clock, its
 * size class, the id that fits a size or a measured timing, and its number in other numberings.
 * Ids 124 to 127 are not ordinary rows: custom and input format take their values from the
 * settings and the custom timing, while undefined and no input serve as answers when nothing
 * matches. Those records are global, so the fixture resets them before each test.
 */
#include "panelui/video/video_format_queries.h"

#include <gtest/gtest.h>

#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "panelui/video/video_format.h"

namespace {

class VideoFormatQueries : public ::testing::Test {
  protected:
    // The custom timing is reset on its own besides the settings records. Without that, a timing
    // computed by an earlier test in the same process would still answer for the custom format.
    void SetUp() override {
        settings_records_clear();
        settings_defaults();
        *custom_timing_get() = CustomTiming{};
    }
};

TEST_F(VideoFormatQueries, PixelClockFromTheClockWordOrTheTotals) {
    // Id 77 shows why a row's clock word comes first: 594 MHz / 1.001 is 593406593, which a
    // whole-number rate of 60 could not give. Id 13 is worked out as 2200 x 1125 x 30 = 74250000.
    struct Case {
        int id;
        uint32_t clock;
    } cases[] = {
        {10, 148500000},          // clock word
        {13, 2200u * 1125 * 30},  // totals x rate
        {77, 593406593},          // 3840x2160x59.94
        {126, 64995840},          // undefined looks up as 1024x768x60
        {255, 64995840},
    };
    for (const Case& c : cases)
        EXPECT_EQ(video_format_pixel_clock(c.id), c.clock) << "id " << c.id;

    // 125 stands for byte 1404 (10 in the defaults).
    EXPECT_EQ(input_format_ref_get(), 10);
    EXPECT_EQ(video_format_pixel_clock(kFormatInput), 148500000u);

    // The custom row has zero totals until this call fills them. Its clock is the exact product,
    // 138652800, and not the whole megahertz used in the EDID.
    ASSERT_EQ(custom_format_compute(1920, 1080, 60), 1);
    EXPECT_EQ(video_format_pixel_clock(kFormatCustom), 2080u * 1111 * 60);
}

TEST_F(VideoFormatQueries, SearchBySizeTakesTheLowestIdOfAnyRate) {
    EXPECT_EQ(video_format_find_size(1920, 1080), 10);
    EXPECT_EQ(video_format_find_size(3840, 2160), 73);
    EXPECT_EQ(video_format_find_size(2048, 1080), kFormatUndefined);  // a size no row uses
    EXPECT_EQ(video_format_find_size(-1, 1080), kFormatUndefined);
    // 70000 does not fit in 16 bits; it must not be cut to 4464 and compared as that.
    EXPECT_EQ(video_format_find_size(70000, 1080), kFormatUndefined);
}

TEST_F(VideoFormatQueries, SearchByMeasuredTiming) {
    // An interlaced signal is measured one field at a time, so its height and vertical total are
    // about half the frame's. 1125 lines arrive as 562 or 563, and either count must find the row.
    // The totals also separate rows of equal size and rate: 2080 x 1111 finds 66, not 10.
    struct Case {
        int width, height, htotal, vtotal, rate;
        int id;
    } cases[] = {
        {1920, 1080, 2200, 1125, 60, 10},   // exact
        {1921, 1079, 2203, 1122, 57, 10},   // within 1 of the size, 4 of rate and totals
        {1920, 1080, 2080, 1111, 60, 66},   // the reduced-blanking 1080p60
        {1920, 1080, 2205, 1125, 60, 126},  // h-total 5 off
        {1920, 1080, 2200, 1125, 65, 126},  // rate 5 off
        {1920, 540, 2200, 562, 60, 38},     // a field of 1080i60
        {1920, 540, 2640, 563, 50, 39},     // a field of 1080i50
        {720, 240, 858, 262, 60, 36},      {720, 288, 864, 312, 50, 37},
        {1440, 240, 1716, 263, 60, 71},    {1440, 288, 1728, 312, 50, 72},
        {1440, 288, 1728, 312, 60, 126},  // 10 Hz from 576i's 50
        {100, 100, 200, 200, 60, 126},
    };
    for (const Case& c : cases)
        EXPECT_EQ(video_format_find_by_timing(c.width, c.height, c.htotal, c.vtotal, c.rate), c.id)
            << c.width << "x" << c.height << " " << c.htotal << "/" << c.vtotal << " @" << c.rate;
}

TEST_F(VideoFormatQueries, FormatClasses) {
    // The ids sit on the edges of the classes: 73 and 107 are UHD, 108 and 123 panorama, and 72 is
    // in neither. Class word 3 below is large without being UHD or panorama, so large is more than
    // the union of the two.
    struct Case {
        int id;
        bool uhd, panorama, large;
    } cases[] = {
        {72, false, false, false}, {73, true, false, true},  {107, true, false, true},
        {108, false, true, true},  {123, false, true, true}, {126, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(video_format_is_uhd_class(c.id), c.uhd) << c.id;
        EXPECT_EQ(video_format_is_panorama_class(c.id), c.panorama) << c.id;
        EXPECT_EQ(video_format_is_large_class(c.id), c.large) << c.id;
    }
    // The custom format belongs by its class word.
    struct ClassCase {
        uint32_t word;
        bool uhd, panorama, large;
    } words[] = {{0, false, false, false},
                 {1, true, false, true},
                 {2, false, true, true},
                 {3, false, false, true}};
    for (const ClassCase& w : words) {
        custom_format_get()->format_class = w.word;
        EXPECT_EQ(video_format_is_uhd_class(kFormatCustom), w.uhd) << w.word;
        EXPECT_EQ(video_format_is_panorama_class(kFormatCustom), w.panorama) << w.word;
        EXPECT_EQ(video_format_is_large_class(kFormatCustom), w.large) << w.word;
    }
    // 125 resolves first: byte 1404 pointing at a 4K row makes it 4K.
    settings_get()->input_format_ref = 76;
    EXPECT_TRUE(video_format_is_uhd_class(kFormatInput));
}

// The estimate uses the reduced-blanking totals: 2560x1440 at 30 Hz is 2720 x 1461 x 30, about 119
// MHz, and passes.
TEST_F(VideoFormatQueries, CustomClockLimitOf180Megahertz) {
    EXPECT_TRUE(custom_format_clock_ok(1920, 1080, 60));  // 138.6 MHz
    EXPECT_TRUE(custom_format_clock_ok(2560, 1440, 30));
    EXPECT_FALSE(custom_format_clock_ok(2560, 1440, 60));  // about 241 MHz
    EXPECT_FALSE(custom_format_clock_ok(3840, 2160, 60));
    EXPECT_FALSE(custom_format_clock_ok(0, 1080, 60));  // no timing at all
    // Asking changes neither the custom timing nor the stored words.
    const CustomFormatWords before = *custom_format_get();
    custom_format_clock_ok(1280, 720, 60);
    // The fixture left this at 0, so another value would mean that the question had stored its
    // timing.
    EXPECT_EQ(custom_timing_get()->htotal, 0);
    EXPECT_EQ(custom_format_get()->width, before.width);
}

TEST_F(VideoFormatQueries, NarrowIdsMapOntoWideIds) {
    // The pairs follow no fixed offset (92 goes down by 16, 93 by 7), so each needs its own entry.
    // An id without one comes back unchanged.
    const int pairs[][2] = {{92, 76},  {93, 86},  {94, 85}, {95, 73},  {96, 78},
                            {97, 74},  {98, 75},  {99, 77}, {100, 82}, {104, 84},
                            {105, 80}, {106, 81}, {107, 83}};
    for (const auto& p : pairs)
        EXPECT_EQ(video_format_narrow_to_wide(p[0]), p[1]) << p[0];
    for (int unmapped : {101, 102, 103, 10, 126})
        EXPECT_EQ(video_format_narrow_to_wide(unmapped), unmapped);
}

TEST_F(VideoFormatQueries, SecondNumberingBothWays) {
    struct Case {
        int id;
        int code;
    } cases[] = {{0, 9},  {9, 18},  {10, 21}, {12, 23}, {13, 29}, {35, 51}, {36, 1},
                 {37, 2}, {38, 25}, {39, 27}, {63, 26}, {71, 3},  {72, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(video_format_to_code(c.id), c.code) << c.id;
        EXPECT_EQ(video_format_from_code(c.code), c.id) << c.code;
    }
    // The fallback loses the format: 76 becomes 45, and 45 comes back as 29. Only ids with a code
    // of their own survive the round trip.
    EXPECT_EQ(video_format_to_code(76), 45);  // others: the code of 1024x768x60
    EXPECT_EQ(video_format_from_code(45), 29);
    EXPECT_EQ(video_format_from_code(0), kFormatNoInput);
    for (int unmatched : {5, 19, 20, 24, 28, 52, 255})
        EXPECT_EQ(video_format_from_code(unmatched), kFormatUndefined) << unmatched;
}

}  // namespace
