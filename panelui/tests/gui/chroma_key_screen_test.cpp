// The KEY screen as built: the two sliders with their ranges and invisible knobs, the picker area
// on the screen above the header, and the rows whose switches take the touches.
#include <algorithm>

#include "panelui/tests/support/screens_fixture.h"

namespace {

class ChromaKeyScreenTest : public ScreensTest {
  protected:
    ChromaKeyScreenTest() {
        start_gui();
        show(ui->chroma_key_scr);
    }
};

TEST_F(ChromaKeyScreenTest, SlidersTheirRangesAndInvisibleKnobs) {
    struct Case {
        lv_obj_t* slider;
        int32_t min, max;
    } cases[] = {{ui->chroma_key_range_slider, 0, 100}, {ui->chroma_key_edge_slider, -280, 200}};
    for (const Case& c : cases) {
        EXPECT_EQ(lv_slider_get_min_value(c.slider), c.min);
        EXPECT_EQ(lv_slider_get_max_value(c.slider), c.max);
        EXPECT_EQ(lv_slider_get_value(c.slider), 50);
        EXPECT_EQ(lv_obj_get_style_bg_opa(c.slider, LV_PART_KNOB), 0);
        EXPECT_EQ(lv_obj_get_width(c.slider), 600);
    }
    // The page narrows the edge slider at the first load; its value stays.
    lv_slider_set_range(ui->chroma_key_edge_slider, 0, 100);
    EXPECT_EQ(lv_slider_get_value(ui->chroma_key_edge_slider), 50);
    EXPECT_STREQ(lv_label_get_text(ui->chroma_key_edge_label), "Edge");
    EXPECT_STREQ(lv_label_get_text(ui->chroma_key_edge_value_label), "50");

    // Drawn: the indicator white up to the middle of the range slider, then the dark track, and
    // no knob over either.
    hx.run(20);
    lv_area_t a = area(ui->chroma_key_range_slider);
    lv_coord_t mid_y = (lv_coord_t)((a.y1 + a.y2) / 2);
    EXPECT_EQ(hx.pixel((lv_coord_t)(a.x1 + 150), mid_y), 0xFFFFFFFFu);
    EXPECT_EQ(hx.pixel((lv_coord_t)(a.x1 + 450), mid_y), 0xFF292929u);
    EXPECT_EQ(hx.pixel((lv_coord_t)(a.x1 + 290), mid_y), 0xFFFFFFFFu) << "no knob at the value";
}

TEST_F(ChromaKeyScreenTest, PickerAreaLiesOverThePreviewAboveTheHeader) {
    lv_obj_t* area_obj = ui->chroma_key_picker_area_cont;
    EXPECT_EQ(lv_obj_get_parent(area_obj), ui->chroma_key_scr);
    EXPECT_GT(lv_obj_get_index(area_obj), lv_obj_get_index(ui->chroma_key_frame_cont));
    EXPECT_GT(lv_obj_get_index(area_obj), lv_obj_get_index(ui->chroma_key_main_cont));
    EXPECT_FALSE(lv_obj_has_flag(area_obj, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(lv_obj_get_x(ui->chroma_key_picker_cont), 480);
    EXPECT_EQ(lv_obj_get_y(ui->chroma_key_picker_cont), 270);

    log.watch(area_obj, "picker_area");
    log.watch(ui->chroma_key_frame_cont, "frame");
    hx.tap(100, 100);
    EXPECT_EQ(touched(100, 100), area_obj);
    EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), "picker_area:CLICKED"),
              log.lines().end());
    for (const std::string& l : log.lines())
        EXPECT_EQ(l.rfind("frame:", 0), std::string::npos) << l;

    // The marker: a white 8 px frame, transparent inside, over the preview picture.
    hx.run(20);
    lv_area_t m = area(ui->chroma_key_picker_cont);
    EXPECT_EQ(m.x1, 480);
    EXPECT_EQ(hx.pixel((lv_coord_t)(m.x1 + 20), (lv_coord_t)(m.y1 + 3)), 0xFFFFFFFFu);
    EXPECT_EQ(hx.pixel((lv_coord_t)(m.x1 + 20), (lv_coord_t)(m.y1 + 20)) >> 24, 0u);
}

TEST_F(ChromaKeyScreenTest, SwitchesAndSwatchLieInTheirRows) {
    struct Case {
        lv_obj_t* row;
        lv_obj_t* sw;
    } cases[] = {{ui->chroma_key_picker_btn, ui->chroma_key_picker_sw},
                 {ui->chroma_key_enable_btn, ui->chroma_key_enable_sw}};
    for (const Case& c : cases) {
        lv_area_t r = area(c.row), s = area(c.sw);
        EXPECT_TRUE(s.x1 > r.x1 && s.x2 < r.x2 && s.y1 > r.y1 && s.y2 < r.y2);
        EXPECT_EQ(touched((lv_coord_t)((s.x1 + s.x2) / 2), (lv_coord_t)((s.y1 + s.y2) / 2)), c.sw);
        EXPECT_FALSE(lv_obj_has_state(c.sw, LV_STATE_CHECKED));
    }
    hx.run(20);
    lv_area_t sw = area(ui->chroma_key_color_cont);
    EXPECT_EQ(hx.pixel((lv_coord_t)((sw.x1 + sw.x2) / 2), (lv_coord_t)((sw.y1 + sw.y2) / 2)),
              0xFF00FF00u)
        << "pure green swatch";
}

}  // namespace
