// The image library screen as built: the veil over the item buttons while it is shown, the
// buttons' sibling indexes that give the picture number, and the badges with their exceptions.
#include <algorithm>

#include "panelui/tests/support/screens_fixture.h"

namespace {

class ImgLibScreenTest : public ScreensTest {
  protected:
    ImgLibScreenTest() {
        start_gui();
        show(ui->img_lib_scr);
    }

    lv_obj_t* item(int n) { return field("img_lib_item_" + std::to_string(n) + "_btn"); }
    lv_obj_t* badge(int n) { return field("img_lib_num_" + std::to_string(n) + "_label"); }
};

TEST_F(ImgLibScreenTest, ItemIndexesGiveThePictureNumber) {
    const int32_t first = (int32_t)lv_obj_get_index(item(1));
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ((int32_t)lv_obj_get_index(item(n)) - first, n - 1);
        // Over frame n of both grids, the grid panel's 2 px border up and left of it.
        lv_area_t b = area(item(n));
        for (const char* grid : {"foreground", "background"}) {
            lv_area_t f =
                area(field(std::string("img_lib_") + grid + "_" + std::to_string(n) + "_cont"));
            EXPECT_EQ(b.x1, f.x1 - 2) << grid;
            EXPECT_EQ(b.y1, f.y1 - 2) << grid;
            EXPECT_EQ(lv_area_get_width(&b), lv_area_get_width(&f));
            EXPECT_EQ(lv_area_get_height(&b), lv_area_get_height(&f));
        }
    }
}

TEST_F(ImgLibScreenTest, TapHitsTheVeilWhileShownAndTheButtonOtherwise) {
    log.watch(ui->img_lib_loading_cont, "veil");
    for (int n = 1; n <= 10; ++n)
        log.watch(item(n), "item" + std::to_string(n));
    auto clicks = [&] {
        std::vector<std::string> out;
        for (const std::string& l : log.lines())
            if (l.find(":CLICKED") != std::string::npos) out.push_back(l);
        return out;
    };
    lv_area_t a = area(item(7));
    lv_point_t p{(lv_coord_t)((a.x1 + a.x2) / 2), (lv_coord_t)((a.y1 + a.y2) / 2)};
    hx.tap(p.x, p.y);
    EXPECT_EQ(clicks(), std::vector<std::string>{"veil:CLICKED"});

    lv_obj_add_flag(ui->img_lib_loading_cont, LV_OBJ_FLAG_HIDDEN);
    log.clear();
    hx.tap(p.x, p.y);
    EXPECT_EQ(clicks(), std::vector<std::string>{"item7:CLICKED"});
}

TEST_F(ImgLibScreenTest, BadgesWithTheirExceptionsAboveTheVeil) {
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        int c = (n - 1) % 5, r = (n - 1) / 5;
        EXPECT_EQ(lv_obj_get_x(badge(n)), 50 + 376 * c);
        EXPECT_EQ(lv_obj_get_y(badge(n)), n == 7 ? 875 : 678 + 200 * r);
        EXPECT_EQ(lv_obj_get_style_pad_top(badge(n), LV_PART_MAIN), n == 2 || n == 10 ? 4 : 5);
        EXPECT_STREQ(lv_label_get_text(badge(n)), std::to_string(n).c_str());
        EXPECT_GT(lv_obj_get_index(badge(n)), lv_obj_get_index(ui->img_lib_loading_cont));
    }
    EXPECT_STREQ(lv_label_get_text(ui->img_lib_title_label), "Image library\n");
    EXPECT_STREQ(lv_label_get_text(ui->img_lib_loading_label), "Pictures is loading...");
    // Nothing is hidden at build; the background grid lies over the foreground grid.
    EXPECT_FALSE(lv_obj_has_flag(ui->img_lib_foreground_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_GT(lv_obj_get_index(ui->img_lib_background_cont),
              lv_obj_get_index(ui->img_lib_foreground_cont));
    // The badge's dark plate shows over the veil: darker than the veil beside it.
    hx.run(20);
    lv_area_t b = area(badge(3));
    uint32_t on_badge = hx.pixel((lv_coord_t)(b.x1 + 6), (lv_coord_t)(b.y2 - 5)) & 0xFF;
    uint32_t on_veil = hx.pixel((lv_coord_t)(b.x2 + 10), (lv_coord_t)(b.y2 - 5)) & 0xFF;
    EXPECT_LT(on_badge + 10, on_veil);
}

}  // namespace
