// Images: descriptors and PNG files, drawing, and the image button's picture per state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lvgl/testkit/lvgl_testkit.h"
#include "platform/testing/sandbox.h"

namespace {

// A w x h picture of one straight-alpha colour (0xAARRGGBB), as descriptors hold it.
struct Picture {
    // Owns the pixels that dsc.data points to. A Picture must outlive the widgets that draw it,
    // and a copy's descriptor would still point into the first one's pixels.
    std::vector<uint32_t> px;
    lv_img_dsc_t dsc{};
    // px is filled before the body runs, so the address stored below is final. The cast makes the
    // product a size_t rather than an int.
    Picture(int w, int h, uint32_t argb) : px((size_t)w * h, argb) {
        dsc.header.cf = LV_IMG_CF_TRUE_COLOR_ALPHA;
        dsc.header.w = (uint32_t)w;
        dsc.header.h = (uint32_t)h;
        // Four bytes a pixel: a 20 by 10 picture gives 800.
        dsc.data_size = (uint32_t)(px.size() * 4);
        dsc.data = reinterpret_cast<const uint8_t*>(px.data());
    }
};

class LvImage : public ::testing::Test {
  protected:
    lvgl_testkit::Harness hx{300, 200};
    lv_obj_t* scr = lv_scr_act();
};

TEST_F(LvImage, DescriptorIsDrawnAtItsSizeWithImageOpacity) {
    Picture red(20, 10, 0xFFFF0000);
    lv_obj_t* img = lv_img_create(scr);
    lv_img_set_src(img, &red.dsc);
    lv_obj_set_pos(img, 5, 5);
    // No size was set, so the widget takes the picture's, and it can be read only after the layout
    // has run.
    lv_obj_update_layout(img);
    EXPECT_EQ(lv_obj_get_width(img), 20);
    EXPECT_EQ(lv_obj_get_height(img), 10);
    EXPECT_FALSE(lv_obj_has_flag(img, LV_OBJ_FLAG_CLICKABLE));
    hx.run(20);
    EXPECT_EQ(hx.pixel(5, 5), 0xFFFF0000u);
    // From 5, 20 columns end at 24 and 10 rows at 14, so this is the last pixel of the picture and
    // 25 is the first column beyond it.
    EXPECT_EQ(hx.pixel(24, 14), 0xFFFF0000u);
    EXPECT_EQ(hx.pixel(25, 5), 0u);
    lv_obj_set_style_img_opa(img, LV_OPA_50, 0);
    hx.run(20);
    // Half opacity lowers only the alpha, from 0xFF to 0x7F; the red stays at full strength
    // because the frame holds straight alpha.
    EXPECT_EQ(hx.pixel(10, 10), 0x7FFF0000u);
}

TEST_F(LvImage, ZoomAndNegativeAngle) {
    Picture blue(20, 20, 0xFF0000FF);
    lv_obj_t* img = lv_img_create(scr);
    lv_img_set_src(img, &blue.dsc);
    lv_obj_set_pos(img, 100, 100);
    lv_img_set_zoom(img, 512);  // twice the size about the centre pivot (10, 10)
    hx.run(20);
    // The centre lies at 110. Doubled, the picture reaches 20 to either side and covers 90 to 129,
    // so 92 is inside and 88 is not.
    EXPECT_EQ(hx.pixel(92, 92), 0xFF0000FFu);
    EXPECT_EQ(hx.pixel(88, 88), 0u);
    EXPECT_EQ(lv_img_get_zoom(img), 512);
    lv_img_set_zoom(img, 256);
    // Angles count tenths of a degree and wrap into one turn: 3600 - 30 = 3570. This one is only
    // read back, not drawn.
    lv_img_set_angle(img, -30);
    EXPECT_EQ(lv_img_get_angle(img), 3570);
    // The zoom is back at 256, so half the diagonal is about 14: the top corner reaches y 96,
    // while (101, 101) falls outside the slanted side.
    lv_img_set_angle(img, 450);  // 45 degrees: the corners reach out, the sides pull in
    hx.run(20);
    EXPECT_EQ(hx.pixel(110, 96), 0xFF0000FFu);  // beyond the top edge, under a corner
    EXPECT_EQ(hx.pixel(101, 101), 0u);          // a corner of the unrotated picture
}

TEST_F(LvImage, PngFilesOnDriveC) {
    testing_support::TempDir dir;
    std::vector<uint32_t> green(8 * 6, 0x8000FF00u);
    std::string path = dir.path() + "/pic.png";
    ASSERT_TRUE(lvgl_testkit::write_png(path, green.data(), 8, 6, 8));
    // The letter before the colon picks LVGL's file system drive; the rest is the path on it.
    std::string src = "C:" + path;
    lv_img_header_t h{};
    ASSERT_EQ(lv_img_decoder_get_info(src.c_str(), &h), LV_RES_OK);
    EXPECT_EQ(h.w, 8u);
    EXPECT_EQ(h.h, 6u);
    std::string missing = "C:" + dir.path() + "/none.png";
    EXPECT_EQ(lv_img_decoder_get_info(missing.c_str(), &h), LV_RES_INV);
    // The file exists and is named like a picture, so it is the content that makes the decoder
    // refuse it.
    std::string not_png = dir.write("bad.png", "not a picture");
    std::string bad = "C:" + not_png;
    EXPECT_EQ(lv_img_decoder_get_info(bad.c_str(), &h), LV_RES_INV);

    lv_obj_t* img = lv_img_create(scr);
    lv_img_set_src(img, src.c_str());
    hx.run(20);
    EXPECT_EQ(hx.pixel(3, 3), 0x8000FF00u);

    // A changed file shows after its cache entry is dropped.
    std::vector<uint32_t> white(8 * 6, 0xFFFFFFFFu);
    ASSERT_TRUE(lvgl_testkit::write_png(path, white.data(), 8, 6, 8));
    lv_img_cache_invalidate_src(src.c_str());
    // Dropping the cache entry does not redraw anything; the widget has to be marked as changed
    // too.
    lv_obj_invalidate(img);
    hx.run(20);
    EXPECT_EQ(hx.pixel(3, 3), 0xFFFFFFFFu);

    // A broken source draws nothing and does not crash.
    lv_img_set_src(img, bad.c_str());
    hx.run(20);
    // The white of the last picture is gone as well, so the old source does not linger.
    EXPECT_EQ(hx.pixel(3, 3), 0u);
}

TEST_F(LvImage, ImageButtonFallsBackToStatesWithAPicture) {
    // The colours serve as tags: 1, 2 and 3 in the lowest byte tell which picture was drawn.
    Picture released(10, 10, 0xFF000001), pressed(10, 10, 0xFF000002), checked(10, 10, 0xFF000003);
    // A checked pressed button looks for the checked picture, then the pressed one, then the
    // released one. The other states tested here go straight to the released picture when they
    // have none.
    struct Case {
        const char* name;
        bool with_pressed, with_checked;
        lv_imgbtn_state_t state;
        uint32_t want;
    } cases[] = {
        {"released", true, true, LV_IMGBTN_STATE_RELEASED, 1},
        {"pressed", true, true, LV_IMGBTN_STATE_PRESSED, 2},
        {"pressed without picture", false, false, LV_IMGBTN_STATE_PRESSED, 1},
        {"checked without picture", false, false, LV_IMGBTN_STATE_CHECKED_RELEASED, 1},
        {"checked pressed takes checked", true, true, LV_IMGBTN_STATE_CHECKED_PRESSED, 3},
        {"checked pressed then pressed", true, false, LV_IMGBTN_STATE_CHECKED_PRESSED, 2},
        {"checked pressed then released", false, false, LV_IMGBTN_STATE_CHECKED_PRESSED, 1},
        {"disabled", true, true, LV_IMGBTN_STATE_DISABLED, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv_obj_t* b = lv_imgbtn_create(scr);
        lv_obj_set_size(b, 10, 10);
        lv_imgbtn_set_src(b, LV_IMGBTN_STATE_RELEASED, nullptr, &released.dsc, nullptr);
        if (c.with_pressed)
            lv_imgbtn_set_src(b, LV_IMGBTN_STATE_PRESSED, nullptr, &pressed.dsc, nullptr);
        if (c.with_checked)
            lv_imgbtn_set_src(b, LV_IMGBTN_STATE_CHECKED_RELEASED, nullptr, &checked.dsc, nullptr);
        lv_imgbtn_set_state(b, c.state);
        hx.run(20);
        // The mask removes the alpha and leaves the tag.
        EXPECT_EQ(hx.pixel(5, 5) & 0xFFFFFF, c.want);
        // The buttons share one place, so a leftover could show through in the next case.
        lv_obj_del(b);
    }
}

TEST_F(LvImage, ImageButtonTilesItsMiddlePictureAndPressingShowsThePressedOne) {
    Picture released(10, 20, 0xFF0000AA), pressed(10, 20, 0xFF00AA00);
    lv_obj_t* b = lv_imgbtn_create(scr);
    lv_obj_set_pos(b, 50, 50);
    // Ten-wide copies start at 50, 60, 70 and 80, and the object ends at 84, so the fourth copy
    // shows only five columns.
    lv_obj_set_size(b, 35, 20);
    lv_imgbtn_set_src(b, LV_IMGBTN_STATE_RELEASED, nullptr, &released.dsc, nullptr);
    lv_imgbtn_set_src(b, LV_IMGBTN_STATE_PRESSED, nullptr, &pressed.dsc, nullptr);
    EXPECT_EQ(lv_obj_get_group(b), nullptr);  // image buttons do not join the group
    hx.run(20);
    EXPECT_EQ(hx.pixel(82, 60), 0xFF0000AAu);  // fourth copy, cut at the object's edge
    EXPECT_EQ(hx.pixel(86, 60), 0u);
    hx.press(60, 60);
    hx.run(60);
    EXPECT_EQ(hx.pixel(60, 60), 0xFF00AA00u);
    hx.release();
    hx.run(60);
    EXPECT_EQ(hx.pixel(60, 60), 0xFF0000AAu);
}

TEST_F(LvImage, ImageButtonWithoutPicturesIsAnInvisibleHitArea) {
    lv_obj_t* b = lv_imgbtn_create(scr);
    lv_obj_set_pos(b, 10, 10);
    lv_obj_set_size(b, 50, 50);
    lvgl_testkit::EventLog log;
    log.watch(b, "b");
    hx.tap(30, 30);
    hx.run(20);
    EXPECT_EQ(hx.pixel(30, 30), 0u);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(), "b:CLICKED");
    // This log is local and dies before the harness, so the button it watches has to go first.
    lv_obj_del(b);
}

}  // namespace
