// Rendering: what reaches the flush callback and the pixels it carries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/lvgl/testkit/lvgl_testkit.h"
#include "platform/testing/sandbox.h"

namespace {

// Builds simple panels on a transparent screen, lets the harness draw them and checks the
// resulting pixels and the areas that were flushed. Pixels are 0xAARRGGBB with straight alpha, and
// a place where nothing was drawn reads 0. Tests about redrawing first draw the scene, then clear
// the flush log and only then make the change, so the log holds that change alone. Two tests set
// up their own harness with a small draw buffer, which forces the picture to be drawn in several
// strips.
class LvRender : public ::testing::Test {
  protected:
    lvgl_testkit::Harness hx{400, 300};
    lv_obj_t* scr = lv_scr_act();

    lv_obj_t* panel(lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h,
                    uint32_t color, lv_opa_t opa) {
        lv_obj_t* p = lv_obj_create(parent);
        lv_obj_set_pos(p, x, y);
        lv_obj_set_size(p, w, h);
        lv_obj_set_style_bg_color(p, lv_color_hex(color), 0);
        lv_obj_set_style_bg_opa(p, opa, 0);
        return p;
    }
};

uint32_t alpha(uint32_t px) {
    return px >> 24;
}

TEST_F(LvRender, TranslucentRoundedPanelOnTransparentScreenAsPng) {
    // Covers 50 to 349 across and 50 to 249 down. With a border of 6, row 52 is still border at
    // the top, while (200, 150) is well inside the body.
    lv_obj_t* p = panel(scr, 50, 50, 300, 200, 0x3F3F3F, LV_OPA_50);
    lv_obj_set_style_border_width(p, 6, 0);
    lv_obj_set_style_border_color(p, lv_color_hex(0x2195F6), 0);
    lv_obj_set_style_radius(p, 30, 0);
    hx.run(20);

    // Checking the file rather than the frame also shows that partial alpha survives being written
    // and read back.
    testing_support::TempDir dir;
    std::string path = dir.path() + "/panel.png";
    ASSERT_TRUE(hx.save_png(path));
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(lvgl_testkit::read_png(path, &px, &w, &h));
    ASSERT_EQ(w, 400);
    ASSERT_EQ(h, 300);
    // Rows follow one another, so the index is y times the width plus x.
    auto at = [&](int x, int y) { return px[(size_t)y * w + x]; };
    EXPECT_EQ(at(10, 10), 0u);             // outside: fully transparent
    // The corner's circle is centred on (80, 80) with radius 30; this pixel is about 39 away.
    EXPECT_EQ(alpha(at(52, 52)), 0u);      // cut off by the rounded corner
    EXPECT_EQ(at(200, 52), 0xFF2195F6u);   // opaque border, top edge
    EXPECT_EQ(at(200, 150), 0x7F3F3F3Fu);  // body keeps straight alpha 50 %
    // The middle of this pixel is about 30.4 from (80, 80), just over the radius of 30, so the
    // curve covers it only in part.
    uint32_t edge = alpha(at(58, 58));     // on the antialiased corner curve
    EXPECT_GT(edge, 0u);
    EXPECT_LT(edge, 255u);
}

TEST_F(LvRender, StraightAlphaCompositingOfTwoTranslucentLayers) {
    panel(scr, 0, 0, 100, 100, 0xFF0000, LV_OPA_50);
    panel(scr, 0, 0, 100, 100, 0x0000FF, LV_OPA_50);
    hx.run(20);
    uint32_t p = hx.pixel(50, 50);
    // 50 % over 50 % covers 75 %; the colour is the alpha-weighted mix, not darkened.
    EXPECT_NEAR((int)alpha(p), 191, 1);
    // Blue on top supplies 0.5 of the 0.75 covered, two thirds, which is 170. Red shows through
    // with the remaining 0.25, one third, which is 85.
    EXPECT_NEAR((int)((p >> 16) & 0xFF), 85, 2);
    EXPECT_NEAR((int)(p & 0xFF), 170, 2);
}

TEST_F(LvRender, OnlyInvalidatedAreasAreRedrawn) {
    lv_obj_t* a = panel(scr, 10, 10, 50, 50, 0x00FF00, LV_OPA_COVER);
    hx.run(20);
    // The first drawing covers everything, so its flushes must not count below.
    hx.clear_flush_log();
    hx.run(50);
    EXPECT_TRUE(hx.flushed_areas().empty());  // nothing changed: no flush

    lv_obj_set_style_bg_color(a, lv_color_hex(0xFF0000), 0);
    hx.run(10);
    // One changed colour gives one area, exactly the panel's own.
    ASSERT_EQ(hx.flushed_areas().size(), 1u);
    const lv_area_t& f = hx.flushed_areas()[0];
    EXPECT_EQ(f.x1, 10);
    EXPECT_EQ(f.y1, 10);
    // The bounds are inclusive: 50 columns from 10 end at 59.
    EXPECT_EQ(f.x2, 59);
    EXPECT_EQ(f.y2, 59);
    EXPECT_EQ(hx.pixel(30, 30), 0xFFFF0000u);

    // Moving redraws the old and the new place.
    hx.clear_flush_log();
    lv_obj_set_pos(a, 200, 100);
    hx.run(10);
    // The old place is transparent again, so moving also wipes what the panel left behind.
    EXPECT_EQ(hx.pixel(30, 30), 0u);
    EXPECT_EQ(hx.pixel(220, 120), 0xFFFF0000u);
}

TEST_F(LvRender, HiddenSubtreesAreNotDrawnAndChildrenAreClipped) {
    lv_obj_t* parent = panel(scr, 100, 100, 100, 100, 0x0000FF, LV_OPA_COVER);
    // The child is larger than its parent, which ends at 199, so it reaches (250, 250) by its own
    // size but not within the parent.
    lv_obj_t* child = panel(parent, 50, 50, 200, 200, 0xFF0000, LV_OPA_COVER);
    hx.run(20);
    EXPECT_EQ(hx.pixel(180, 180), 0xFFFF0000u);
    EXPECT_EQ(hx.pixel(250, 250), 0u);  // outside the parent: clipped
    lv_obj_add_flag(parent, LV_OBJ_FLAG_HIDDEN);
    hx.run(20);
    EXPECT_EQ(hx.pixel(180, 180), 0u);
    EXPECT_EQ(hx.pixel(120, 120), 0u);
    (void)child;
}

TEST_F(LvRender, BorderSidesAndBorderDrawnAfterChildren) {
    // The transparent background leaves the border as the only thing drawn, so the samples at the
    // left, top and right edges show each side by itself.
    lv_obj_t* p = panel(scr, 100, 100, 100, 100, 0x000000, LV_OPA_TRANSP);
    lv_obj_set_style_border_width(p, 5, 0);
    lv_obj_set_style_border_color(p, lv_color_hex(0xFFFFFF), 0);
    lv_obj_set_style_border_side(p, LV_BORDER_SIDE_LEFT, 0);
    hx.run(20);
    EXPECT_EQ(hx.pixel(102, 150), 0xFFFFFFFFu);
    EXPECT_EQ(hx.pixel(150, 102), 0u);
    EXPECT_EQ(hx.pixel(197, 150), 0u);

    lv_obj_set_style_border_side(p, LV_BORDER_SIDE_FULL, 0);
    // The negative position moves the child out over the parent's border, which is painted before
    // the children unless border_post is set.
    lv_obj_t* cover = panel(p, -10, -10, 200, 200, 0x00FF00, LV_OPA_COVER);
    hx.run(20);
    EXPECT_EQ(hx.pixel(102, 150), 0xFF00FF00u);  // the child covers the border
    lv_obj_set_style_border_post(p, true, 0);
    hx.run(20);
    EXPECT_EQ(hx.pixel(102, 150), 0xFFFFFFFFu);  // drawn after the children
    (void)cover;
}

int g_post_end = 0;
// Counts only events that bring a draw context, which a callback needs in order to draw something
// of its own.
void count_post_end(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_DRAW_POST_END && lv_event_get_draw_ctx(e)) ++g_post_end;
}

TEST_F(LvRender, EachDrawnObjectSendsDrawPostEnd) {
    g_post_end = 0;
    lv_obj_t* p = panel(scr, 0, 0, 50, 50, 0x123456, LV_OPA_COVER);
    lv_obj_add_event_cb(p, count_post_end, LV_EVENT_DRAW_POST_END, nullptr);
    hx.run(20);
    // At least one rather than exactly one, as an object may be drawn in more than one pass.
    EXPECT_GE(g_post_end, 1);
}

TEST(LvRenderStrips, ASmallBufferRendersAnAreaInStripsOfItsOwnWidth) {
    lvgl_testkit::Harness hx(400, 300, 400 * 7);  // seven full rows
    lv_obj_t* p = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(p, 10, 20);
    lv_obj_set_size(p, 100, 30);
    lv_obj_set_style_bg_color(p, lv_color_hex(0xABCDEF), 0);
    lv_obj_set_style_bg_opa(p, LV_OPA_COVER, 0);
    hx.run(20);
    hx.clear_flush_log();
    lv_obj_set_style_bg_color(p, lv_color_hex(0x123456), 0);
    hx.run(10);
    // 30 rows of a 100 px wide area with room for 2800 pixels: a strip of 28 rows, then 2.
    ASSERT_EQ(hx.flushed_areas().size(), 2u);
    // Follows the strips down: y goes from 20 to 48 to 50. Each must start where the last one
    // ended, so a gap or an overlap fails.
    lv_coord_t y = 20;
    for (const lv_area_t& a : hx.flushed_areas()) {
        EXPECT_EQ(a.x1, 10);
        EXPECT_EQ(a.x2, 109);
        EXPECT_EQ(a.y1, y);
        y = (lv_coord_t)(a.y2 + 1);
    }
    EXPECT_EQ(y, 50);
    // Rows 20 and 35 lie in the first strip and 49 in the second, sampled at both edges and in the
    // middle.
    for (int yy : {20, 35, 49})
        for (int x : {10, 60, 109})
            EXPECT_EQ(hx.pixel((lv_coord_t)x, (lv_coord_t)yy), 0xFF123456u);
    EXPECT_EQ(hx.pixel(110, 35), 0u);
}

TEST_F(LvRender, ScrollbarModeOnAlwaysDrawsTheBar) {
    lv_obj_t* p = panel(scr, 0, 0, 200, 200, 0x000000, LV_OPA_TRANSP);
    // The panel is empty and has nothing to scroll, so only this mode makes the bar appear. The
    // sampled column, 190, is the middle of the bar's 188 to 192.
    lv_obj_set_scrollbar_mode(p, LV_SCROLLBAR_MODE_ON);
    hx.run(20);
    // The bar is 5 px wide, 7 px from the right edge.
    EXPECT_GT(alpha(hx.pixel(200 - 7 - 3, 100)), 0u);
    lv_obj_set_scrollbar_mode(p, LV_SCROLLBAR_MODE_OFF);
    hx.run(20);
    EXPECT_EQ(hx.pixel(200 - 7 - 3, 100), 0u);
}

}  // namespace

namespace {

TEST_F(LvRender, BackgroundPictureIsCentredAtItsOpacity) {
    // The descriptor only points to these pixels, so they must stay in place as long as the button
    // is drawn.
    std::vector<uint32_t> px(10 * 10, 0xFFFFFFFFu);
    lv_img_dsc_t pic{};
    pic.header.cf = LV_IMG_CF_TRUE_COLOR_ALPHA;
    pic.header.w = 10;
    pic.header.h = 10;
    pic.data_size = (uint32_t)px.size() * 4;
    pic.data = reinterpret_cast<const uint8_t*>(px.data());
    lv_obj_t* btn = lv_btn_create(scr);
    lv_obj_set_pos(btn, 100, 100);
    lv_obj_set_size(btn, 50, 30);
    // With the button's own background off, a sample beside the picture reads 0.
    lv_obj_set_style_bg_opa(btn, LV_OPA_TRANSP, 0);
    lv_obj_set_style_bg_img_src(btn, &pic, 0);
    lv_obj_set_style_bg_img_opa(btn, LV_OPA_COVER, 0);
    hx.run(20);
    // The margins are (50 - 10) / 2 = 20 across and (30 - 10) / 2 = 10 down. This is the picture's
    // first pixel and the next its last; the two after them lie just outside on the left and
    // right.
    EXPECT_EQ(hx.pixel(100 + 20, 100 + 10), 0xFFFFFFFFu);
    EXPECT_EQ(hx.pixel(100 + 29, 100 + 19), 0xFFFFFFFFu);
    EXPECT_EQ(hx.pixel(100 + 19, 100 + 10), 0u);
    EXPECT_EQ(hx.pixel(100 + 30, 100 + 10), 0u);
    lv_obj_set_style_bg_img_opa(btn, LV_OPA_50, 0);
    hx.run(20);
    EXPECT_EQ(hx.pixel(100 + 25, 100 + 15), 0x7FFFFFFFu);
}

TEST_F(LvRender, ShadowFadesOutsideTheObject) {
    lv_obj_t* p = panel(scr, 100, 100, 100, 50, 0xFFFFFF, LV_OPA_COVER);
    lv_obj_set_style_shadow_width(p, 20, 0);
    lv_obj_set_style_shadow_color(p, lv_color_hex(0x000000), 0);
    // The panel ends at row 149. The shadow moves down 10 and its blur reaches another 10, half
    // its width, so it ends near row 169: rows 155 and 165 are in it and 175 is not.
    lv_obj_set_style_shadow_ofs_y(p, 10, 0);
    hx.run(20);
    uint32_t near_edge = alpha(hx.pixel(150, 150 + 5));  // just below, inside the offset
    uint32_t farther = alpha(hx.pixel(150, 150 + 15));
    EXPECT_GT(near_edge, farther);
    EXPECT_GT(farther, 0u);
    EXPECT_EQ(hx.pixel(150, 150 + 25), 0u);
    EXPECT_EQ(hx.pixel(150, 120), 0xFFFFFFFFu);  // the object covers its own shadow
}

}  // namespace

namespace {

// A draw buffer of 50 rows is reused strip after strip: rows that an opaque, square, full-width
// object paints are not cleared first, every other row is, so nothing of an earlier strip shows.
TEST(LvRenderClear, OnlyRowsPaintedInFullSkipTheClear) {
    // The 150 rows take three strips of 50, so each panel below has a strip to itself and meets
    // whatever the one before left in the buffer.
    lvgl_testkit::Harness hx(400, 150, 400 * 50);
    lv_obj_t* scr = lv_scr_act();
    auto make = [&](lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t radius) {
        lv_obj_t* p = lv_obj_create(scr);
        lv_obj_set_pos(p, x, y);
        lv_obj_set_size(p, w, 50);
        lv_obj_set_style_bg_color(p, lv_color_hex(0xC00000), 0);
        lv_obj_set_style_bg_opa(p, LV_OPA_COVER, 0);
        lv_obj_set_style_radius(p, radius, 0);
        return p;
    };
    make(0, 0, 400, 0);     // rows 0-49: painted in full
    make(0, 50, 200, 0);    // rows 50-99: left half only
    make(0, 100, 400, 20);  // rows 100-149: rounded corners
    hx.run(20);
    const auto& frame = hx.frame();
    auto at = [&](int x, int y) { return frame[(size_t)y * 400 + (size_t)x]; };
    EXPECT_EQ(at(10, 10) & 0xFFFFFF, 0xC00000u);
    EXPECT_EQ(at(100, 75) & 0xFFFFFF, 0xC00000u);
    // This place in the buffer was painted by the first strip, and the second panel stops at
    // column 199.
    EXPECT_EQ(at(300, 75) >> 24, 0u) << std::hex << at(300, 75);  // cleared, not the red above
    // The first pixel of the third strip: both earlier strips painted that place in the buffer,
    // and the rounded panel leaves it bare.
    EXPECT_EQ(at(0, 100) >> 24, 0u) << std::hex << at(0, 100);    // outside the corner
    EXPECT_EQ(at(200, 125) & 0xFFFFFF, 0xC00000u);
}

}  // namespace
