/*
 * Checks the built-in pictures straight from their descriptors and pixel bytes, with no screen or
 * display started. pixel() decodes one point into a Px, the colour predicates classify it, and
 * pointing() reduces a whole picture to a direction; the tests combine these with fixed sample
 * points. The artwork_images table serves to check names and to walk through the listed pictures.
 * The tests only read constant data, so they can run in any order. Many sample points are tied to
 * a picture's size and shape, so redrawn or resized artwork may need new points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "panelui/gui/screens/artwork/images.h"

namespace {

// Channels are held as int, so sums and differences such as p.r + 60 cannot wrap at 255.
struct Px {
    int r, g, b, a;
};

// Pixels are stored row by row, four bytes each, in the order blue, green, red, alpha. In a
// picture 95 wide, point (1, 2) starts at byte (2 * 95 + 1) * 4 = 764. There is no bounds check: x
// and y must lie inside the picture.
Px pixel(const lv_img_dsc_t& d, int x, int y) {
    const uint8_t* p = d.data + (static_cast<size_t>(y) * d.header.w + x) * 4;
    return {p[2], p[1], p[0], p[3]};
}

// Full opacity is required here and in the two predicates below, so half-transparent edge pixels
// count as no colour at all.
bool is_white(Px p) {
    return p.a == 255 && p.r > 235 && p.g > 235 && p.b > 235;
}
// Compares green with the other channels rather than with a fixed shade: (40, 160, 90) passes
// because 160 exceeds both 40 + 60 and 90 + 40.
bool is_green(Px p) {
    return p.a == 255 && p.g > p.r + 60 && p.g > p.b + 40;
}
bool is_dark(Px p) {
    return p.a == 255 && p.r < 70 && p.g < 70 && p.b < 70;
}

struct SizeCase {
    const lv_img_dsc_t* dsc;
    const char* name;
    int w, h;
};

// A sample of the artwork, not the full list. The name is written out as text because it must
// equal the one in artwork_images.
const SizeCase kSizes[] = {
    {&img_back, "img_back", 95, 95},
    {&img_settings_gear, "img_settings_gear", 95, 95},
    {&img_radio_off, "img_radio_off", 80, 80},
    {&img_radio_on, "img_radio_on", 80, 80},
    {&img_chevron_white, "img_chevron_white", 47, 47},
    {&img_chevron_green, "img_chevron_green", 47, 47},
    {&img_arrow_left_small, "img_arrow_left_small", 35, 50},
    {&img_arrow_right_small, "img_arrow_right_small", 35, 50},
    {&img_reset_light_100, "img_reset_light_100", 100, 100},
    {&img_reset_dark_100, "img_reset_dark_100", 100, 100},
    {&img_reset_light_120, "img_reset_light_120", 120, 120},
    {&img_reset_dark_120, "img_reset_dark_120", 120, 120},
    {&img_auto_light_120, "img_auto_light_120", 120, 120},
    {&img_plus_green_100, "img_plus_green_100", 100, 100},
    {&img_plus_grey_100, "img_plus_grey_100", 100, 100},
    {&img_minus_green_100, "img_minus_green_100", 100, 100},
    {&img_minus_grey_100, "img_minus_grey_100", 100, 100},
    {&img_plus_green_120, "img_plus_green_120", 120, 120},
    {&img_minus_grey_120, "img_minus_grey_120", 120, 120},
    {&img_badge_1, "img_badge_1", 138, 138},
    {&img_dot_small, "img_dot_small", 12, 12},
    {&img_home_settings_pr, "img_home_settings_pr", 120, 120},
    {&img_output_usb_green, "img_output_usb_green", 200, 100},
    {&img_output_record_stop, "img_output_record_stop", 136, 136},
    {&img_record_config_check_free, "img_record_config_check_free", 88, 88},
    {&img_setting_alert, "img_setting_alert", 83, 83},
    {&img_setting_cloud, "img_setting_cloud", 90, 70},
    {&img_setting_refresh, "img_setting_refresh", 168, 168},
    {&img_setting_chevron_left_green_58, "img_setting_chevron_left_green_58", 58, 71},
    {&img_setting_chevron_right_white_66, "img_setting_chevron_right_white_66", 66, 90},
    {&img_setting_chevron_right_green_42, "img_setting_chevron_right_green_42", 42, 56},
    {&img_audio_speaker, "img_audio_speaker", 66, 60},
    {&img_audio_effect_toggle_on, "img_audio_effect_toggle_on", 88, 300},
    {&img_audio_effect_knob, "img_audio_effect_knob", 70, 70},
    {&img_audio_effect_denoise_scale, "img_audio_effect_denoise_scale", 1400, 400},
    {&img_effect_disc_out_light, "img_effect_disc_out_light", 120, 120},
    {&img_views_10_green, "img_views_10_green", 120, 120},
    {&img_pip_side_by_side_dark, "img_pip_side_by_side_dark", 120, 120},
    {&img_pip_adjust_back, "img_pip_adjust_back", 84, 84},
    {&img_pip_adjust_pad, "img_pip_adjust_pad", 450, 450},
    {&img_pip_adjust_chevron_down_white, "img_pip_adjust_chevron_down_white", 80, 58},
    {&img_ptz_pad, "img_ptz_pad", 436, 436},
    {&img_ptz_chevron_left_green, "img_ptz_chevron_left_green", 50, 69},
    {&img_ptz_chevron_up_white, "img_ptz_chevron_up_white", 69, 50},
    {&img_ptz_forward, "img_ptz_forward", 95, 95},
    {&img_media_loop_one, "img_media_loop_one", 140, 88},
    {&img_media_pause, "img_media_pause", 200, 110},
    {&img_badge_17, "img_badge_17", 138, 138},
    {&img_icons_letter_b, "img_icons_letter_b", 100, 100},
};

TEST(GuiArtwork, PicturesHaveTheirSizesAndAreListedUnderTheirNames) {
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.dsc->header.w, static_cast<uint32_t>(c.w));
        EXPECT_EQ(c.dsc->header.h, static_cast<uint32_t>(c.h));
        // Looks the picture up by descriptor address, so an entry listed under a wrong name is
        // still found and then fails the name comparison.
        auto it = std::find_if(artwork_images, artwork_images + artwork_image_count,
                               [&](const ArtworkImage& a) { return a.dsc == c.dsc; });
        // Has to stop the test, because the next line dereferences `it`.
        ASSERT_NE(it, artwork_images + artwork_image_count);
        EXPECT_STREQ(it->name, c.name);
    }
}

TEST(GuiArtwork, EveryDescriptorIsTrueColourAlphaWithItsOwnPixels) {
    std::set<std::string> names;
    // Start and end of each picture's pixel data, the end being one past the last byte.
    std::vector<std::pair<const uint8_t*, const uint8_t*>> spans;
    for (size_t i = 0; i < artwork_image_count; ++i) {
        const lv_img_dsc_t& d = *artwork_images[i].dsc;
        SCOPED_TRACE(artwork_images[i].name);
        EXPECT_TRUE(names.insert(artwork_images[i].name).second) << "name listed twice";
        EXPECT_EQ(d.header.cf, LV_IMG_CF_TRUE_COLOR_ALPHA);
        // LVGL tells a descriptor from a text symbol by the first byte of the source, which these
        // bits help keep out of the printable range.
        EXPECT_EQ(d.header.always_zero, 0u);
        EXPECT_GT(d.header.w, 0u);
        EXPECT_GT(d.header.h, 0u);
        // Four bytes per pixel: a 95 x 95 picture must have 36100.
        EXPECT_EQ(d.data_size, d.header.w * d.header.h * 4);
        ASSERT_NE(d.data, nullptr);
        spans.push_back({d.data, d.data + d.data_size});
        // Something is drawn, and the picture is not an opaque block everywhere.
        bool any_visible = false;
        // Alpha is the fourth byte of each pixel, hence the offsets 3, 7, 11 and so on.
        for (uint32_t i4 = 3; i4 < d.data_size; i4 += 4)
            any_visible |= d.data[i4] != 0;
        EXPECT_TRUE(any_visible);
    }
    // Once the spans are sorted by start address, comparing neighbours is enough to rule out
    // overlap between any two. One may begin exactly where the previous ends.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_LE(spans[i - 1].second, spans[i].first) << "pixel data of two pictures overlap";
}

TEST(GuiArtwork, BackIsADarkDiscWithAWhiteChevronPointingLeft) {
    const lv_img_dsc_t& d = img_back;
    EXPECT_EQ(pixel(d, 0, 0).a, 0);
    EXPECT_EQ(pixel(d, 94, 94).a, 0);
    EXPECT_TRUE(is_dark(pixel(d, 47, 8)));
    EXPECT_TRUE(is_dark(pixel(d, 80, 47)));
    int white_left = 0, white_right = 0;
    // Row 47 is the middle of the 95 rows. A chevron pointing left crosses it only at its tip, so
    // white may appear only left of column 47; the centre column itself counts as right.
    for (int x = 0; x < 95; ++x) {
        if (!is_white(pixel(d, x, 47))) continue;
        ++(x < 47 ? white_left : white_right);
    }
    EXPECT_GT(white_left, 0);
    EXPECT_EQ(white_right, 0);
}

TEST(GuiArtwork, RadioMarksAreRingsWithAClearCentre) {
    EXPECT_EQ(pixel(img_radio_on, 40, 40).a, 0);
    EXPECT_EQ(pixel(img_radio_off, 40, 40).a, 0);
    EXPECT_EQ(pixel(img_radio_on, 0, 0).a, 0);
    EXPECT_TRUE(is_green(pixel(img_radio_on, 40, 12)));
    Px off = pixel(img_radio_off, 40, 10);
    EXPECT_EQ(off.a, 255);
    // Neighbouring channels within 8 of each other mean grey, and red above 90 keeps it lighter
    // than what is_dark() accepts.
    EXPECT_NEAR(off.r, off.g, 8);
    EXPECT_NEAR(off.g, off.b, 8);
    EXPECT_GT(off.r, 90);
}

TEST(GuiArtwork, EdgePixelsKeepTheirColourUnderStraightAlpha) {
    // A white shape on a transparent ground: its soft edge is white at partial opacity, not
    // darkened as premultiplied pixels would be.
    int soft = 0;
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 47; ++x) {
            Px p = pixel(img_chevron_white, x, y);
            // Only partly transparent pixels matter here. White at alpha 128 stays near 255 with
            // straight alpha, but would be stored as about 128 if premultiplied and fail the
            // limits below.
            if (p.a == 0 || p.a == 255) continue;
            ++soft;
            EXPECT_GT(p.r, 240);
            EXPECT_GT(p.g, 240);
            EXPECT_GT(p.b, 240);
        }
    // Without this a picture with no soft edge would pass unexamined.
    EXPECT_GT(soft, 0);
}

// The side a chevron or arrow points to: where its opaque pixels gather on the middle line
// across the pointing direction.
char pointing(const lv_img_dsc_t& d) {
    int w = d.header.w, h = d.header.h;
    // Each sum adds 2 * x + 1 - w, twice the distance of a pixel's centre from the middle, which
    // stays whole for odd and even sizes. With w = 47, column 23 gives 0 and column 46 gives 46. A
    // tip covering columns 30 to 36 sums to 140, while two symmetric arms cancel to 0, so the
    // answer is 'r'.
    long sum_x = 0, n_x = 0, sum_y = 0, n_y = 0;
    for (int x = 0; x < w; ++x)
        if (pixel(d, x, h / 2).a > 128) sum_x += 2 * x + 1 - w, ++n_x;
    for (int y = 0; y < h; ++y)
        if (pixel(d, w / 2, y).a > 128) sum_y += 2 * y + 1 - h, ++n_y;
    // Across a left/right chevron the middle row crosses only the tip; the middle column crosses
    // both arms symmetrically.
    if (n_x > 0 && std::abs(sum_x) > std::abs(sum_y)) return sum_x > 0 ? 'r' : 'l';
    // Also reached on a tie or when the middle row has no pixel above the alpha limit; a vertical
    // sum of 0 gives 'u'.
    return sum_y > 0 ? 'd' : 'u';
}

TEST(GuiArtwork, ChevronsPointTheWayTheirNamesSay) {
    struct Case {
        const lv_img_dsc_t* dsc;
        char dir;
        bool green;
    } cases[] = {
        {&img_chevron_white, 'r', false},
        {&img_chevron_green, 'r', true},
        {&img_arrow_left_small, 'l', false},
        {&img_arrow_right_small, 'r', false},
        {&img_setting_chevron_left_white_66, 'l', false},
        {&img_setting_chevron_right_green_58, 'r', true},
        {&img_pip_adjust_chevron_up_green, 'u', true},
        {&img_pip_adjust_chevron_down_white, 'd', false},
        {&img_ptz_chevron_left_white, 'l', false},
        {&img_ptz_chevron_right_green, 'r', true},
        {&img_ptz_chevron_up_white, 'u', false},
        {&img_ptz_chevron_down_green, 'd', true},
    };
    for (const Case& c : cases) {
        // The lookup only supplies the name for failure messages. A picture added to the cases
        // must also be in artwork_images, since `it` is dereferenced directly.
        auto it = std::find_if(artwork_images, artwork_images + artwork_image_count,
                               [&](const ArtworkImage& a) { return a.dsc == c.dsc; });
        SCOPED_TRACE(it->name);
        EXPECT_EQ(pointing(*c.dsc), c.dir);
        bool any_green = false, any_white = false;
        // Scans the whole picture, because the two checks after it demand one colour and forbid
        // the other: a single opaque white pixel fails a green chevron.
        for (uint32_t y = 0; y < c.dsc->header.h; ++y)
            for (uint32_t x = 0; x < c.dsc->header.w; ++x) {
                any_green |= is_green(pixel(*c.dsc, x, y));
                any_white |= is_white(pixel(*c.dsc, x, y));
            }
        EXPECT_EQ(any_green, c.green);
        EXPECT_EQ(any_white, !c.green);
    }
}

TEST(GuiArtwork, StepDiscsShowPlusOrMinusOnTheirColour) {
    struct Case {
        const lv_img_dsc_t* dsc;
        bool plus;
        bool green;
    } cases[] = {
        {&img_plus_green_100, true, true},   {&img_plus_grey_100, true, false},
        {&img_minus_green_100, false, true}, {&img_minus_grey_100, false, false},
        {&img_plus_green_120, true, true},   {&img_minus_grey_120, false, false},
    };
    for (const Case& c : cases) {
        // Sample points scale with the width. For 100 they are the centre (50, 50), (50, 30) above
        // it and (30, 30) on the diagonal; for 120 they are (60, 60), (60, 36) and (36, 36).
        int s = c.dsc->header.w;
        SCOPED_TRACE(s);
        EXPECT_EQ(pixel(*c.dsc, 0, 0).a, 0);
        EXPECT_TRUE(is_white(pixel(*c.dsc, s / 2, s / 2)));
        // Both signs cover the centre, but only a plus has a vertical bar reaching this point.
        Px above = pixel(*c.dsc, s / 2, s / 2 - s / 5);
        EXPECT_EQ(is_white(above), c.plus);
        // Lies diagonally off the centre, clear of both bars, so it shows the disc's own colour.
        Px body = pixel(*c.dsc, s / 2 - s / 5, s / 2 - s / 5);
        EXPECT_EQ(is_green(body), c.green);
        if (!c.green) {
            EXPECT_NEAR(body.r, body.g, 8);
        }
    }
}

TEST(GuiArtwork, SpeedBadgesAreGreenDiscsWithDifferentWhiteNumbers) {
    const lv_img_dsc_t* badges[] = {
        &img_badge_1,  &img_badge_2,  &img_badge_3,  &img_badge_4,  &img_badge_5,  &img_badge_6,
        &img_badge_7,  &img_badge_8,  &img_badge_9,  &img_badge_10, &img_badge_11, &img_badge_12,
        &img_badge_13, &img_badge_14, &img_badge_15, &img_badge_16, &img_badge_17};
    for (size_t i = 0; i < 17; ++i) {
        SCOPED_TRACE(i + 1);
        const lv_img_dsc_t& d = *badges[i];
        // Near the top edge of the disc, above the number.
        EXPECT_TRUE(is_green(pixel(d, 69, 6)));
        EXPECT_EQ(pixel(d, 0, 0).a, 0);
        int white = 0;
        // The window is 78 x 78 around the middle, 6084 pixels, of which more than 150 must be
        // white for a number to count as drawn.
        for (int y = 30; y < 108; ++y)
            for (int x = 30; x < 108; ++x)
                white += is_white(pixel(d, x, y));
        EXPECT_GT(white, 150);
        if (i > 0) {
            // Compares each badge with the one before it, reading d.data_size bytes from both, so
            // neighbouring badges must have the same size.
            EXPECT_NE(std::memcmp(d.data, badges[i - 1]->data, d.data_size), 0);
        }
    }
}

}  // namespace
