// The EFFECT screen as built: the reading order of its effect numbers, and which picture a button
// shows when a click checks it and when the page marks it.
#include <algorithm>

#include "panelui/gui/screens/artwork/images.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

// One row of the table: the name its screen object is looked up by, the effect number expected for
// it and its two pictures.
struct EffectButton {
    const char* field;
    int effect;
    const lv_img_dsc_t* dark;
    const lv_img_dsc_t* light;
};

// In record order, with the effect number the page code gives each.
const EffectButton kButtons[] = {
    {"effect_wipe_down_imgbtn", 4, &img_effect_wipe_down_dark, &img_effect_wipe_down_light},
    {"effect_wipe_right_imgbtn", 3, &img_effect_wipe_right_dark, &img_effect_wipe_right_light},
    {"effect_overlap_imgbtn", 1, &img_effect_overlap_dark, &img_effect_overlap_light},
    {"effect_plain_imgbtn", 0, &img_effect_plain_dark, &img_effect_plain_light},
    {"effect_cross_out_imgbtn", 6, &img_effect_cross_out_dark, &img_effect_cross_out_light},
    {"effect_box_out_imgbtn", 2, &img_effect_box_out_dark, &img_effect_box_out_light},
    {"effect_wipe_up_imgbtn", 8, &img_effect_wipe_up_dark, &img_effect_wipe_up_light},
    {"effect_wipe_left_imgbtn", 7, &img_effect_wipe_left_dark, &img_effect_wipe_left_light},
    {"effect_disc_out_imgbtn", 14, &img_effect_disc_out_dark, &img_effect_disc_out_light},
    {"effect_box_in_imgbtn", 13, &img_effect_box_in_dark, &img_effect_box_in_light},
    {"effect_disc_corner_imgbtn", 5, &img_effect_disc_corner_dark, &img_effect_disc_corner_light},
    {"effect_cross_in_imgbtn", 11, &img_effect_cross_in_dark, &img_effect_cross_in_light},
    {"effect_split_left_right_imgbtn", 9, &img_effect_split_left_right_dark,
     &img_effect_split_left_right_light},
    {"effect_split_up_down_imgbtn", 10, &img_effect_split_up_down_dark,
     &img_effect_split_up_down_light},
    {"effect_bars_right_imgbtn", 12, &img_effect_bars_right_dark, &img_effect_bars_right_light},
};

// The constructor runs before each test body, so both tests begin with the EFFECT screen showing.
// start_gui() has to come before the line that reads `ui`.
class EffectScreenTest : public ScreensTest {
  protected:
    EffectScreenTest() {
        start_gui();
        show(ui->effect_scr);
    }

    // The rendered pixel of `btn` at a point of its picture.
    uint32_t shown_at(lv_obj_t* btn, lv_point_t p) {
        // Lets the GUI run first, so that a state set just before the call is drawn; otherwise the
        // pixel could still belong to the old picture.
        hx.run(20);
        lv_area_t a = area(btn);
        return hx.pixel((lv_coord_t)(a.x1 + p.x), (lv_coord_t)(a.y1 + p.y));
    }
};

TEST_F(EffectScreenTest, EffectNumbersInReadingOrder) {
    struct Placed {
        lv_area_t a;
        int effect;
    };
    std::vector<Placed> placed;
    for (const EffectButton& b : kButtons) {
        lv_obj_t* obj = field(b.field);
        EXPECT_TRUE(lv_obj_has_flag(obj, LV_OBJ_FLAG_CHECKABLE)) << b.field;
        EXPECT_FALSE(lv_obj_has_state(obj, LV_STATE_CHECKED)) << b.field;
        EXPECT_EQ(lv_obj_get_width(obj), 120);
        placed.push_back({area(obj), b.effect});
    }
    // Sorts by top edge, then by left edge, so the result is reading order whatever the order of
    // kButtons.
    std::sort(placed.begin(), placed.end(), [](const Placed& l, const Placed& r) {
        return l.a.y1 != r.a.y1 ? l.a.y1 < r.a.y1 : l.a.x1 < r.a.x1;
    });
    std::vector<int> row0, row1;
    for (const Placed& p : placed) {
        lv_coord_t x = (lv_coord_t)(p.a.x1 - 2), y = (lv_coord_t)(p.a.y1 - 540 - 2);
        // The grid steps 184 across and 172 down from (72, 168). A left edge of 258 gives x = 256
        // and c = 1, and 72 + 184 * 1 is 256 again. The division truncates, so a button at 260
        // still gets c = 1 but then fails the comparison, 258 against 256.
        int c = (x - 72) / 184, r = (y - 168) / 172;
        EXPECT_EQ(x, 72 + 184 * c);
        EXPECT_EQ(y, 168 + 172 * r);
        (r == 0 ? row0 : row1).push_back(p.effect);
    }
    EXPECT_EQ(row0, (std::vector<int>{4, 3, 1, 0, 14, 13, 5, 11, 6, 2}));
    EXPECT_EQ(row1, (std::vector<int>{8, 7, 9, 10, 12}));
    EXPECT_STREQ(lv_label_get_text(ui->effect_title_label), "EFFECT\n");
}

TEST_F(EffectScreenTest, ClickCheckedButtonStaysDarkAndTheMarkShowsLight) {
    const EffectButton& b = kButtons[3];  // the empty frame, effect 0
    lv_obj_t* obj = field(b.field);
    // Where both pictures have the same colour a pixel could not tell them apart, so the test
    // needs a point where they differ. A negative x counts as none found and ends the test.
    lv_point_t p = point_where_images_differ(b.dark, b.light);
    ASSERT_GE(p.x, 0);
    EXPECT_EQ(shown_at(obj, p), image_pixel(b.dark, p.x, p.y));

    lv_area_t a = area(obj);
    // 60 is half of the 120 pixel width, so the tap lands well inside the button.
    hx.tap((lv_coord_t)(a.x1 + 60), (lv_coord_t)(a.y1 + 60));
    EXPECT_TRUE(lv_obj_has_state(obj, LV_STATE_CHECKED)) << "a click checks it";
    EXPECT_EQ(shown_at(obj, p), image_pixel(b.dark, p.x, p.y)) << "no checked picture";

    // The page marks the current effect: all released, the chosen one pressed.
    for (const EffectButton& each : kButtons)
        lv_imgbtn_set_state(field(each.field), LV_IMGBTN_STATE_RELEASED);
    // Setting an image button's state replaces checked and pressed together, so the release loop
    // has also dropped the check the tap left. The light picture therefore comes from the pressed
    // state alone.
    lv_imgbtn_set_state(obj, LV_IMGBTN_STATE_PRESSED);
    EXPECT_EQ(shown_at(obj, p), image_pixel(b.light, p.x, p.y));
    lv_obj_t* other = field(kButtons[0].field);
    // p was found for another pair of pictures, so this button needs a differing point of its own.
    lv_point_t q = point_where_images_differ(kButtons[0].dark, kButtons[0].light);
    EXPECT_EQ(shown_at(other, q), image_pixel(kButtons[0].dark, q.x, q.y));
}

}  // namespace
