// The NDI source list screen as built: four empty rows and no spinner, the texts with their
// trailing spaces, the divider cut off by its object, and a checked row's colour.
#include "panelui/tests/support/screens_fixture.h"

namespace {

// Checks the NDI source list screen as it stands before any page logic fills it. The constructor
// starts the GUI and loads the screen, so each test begins from a freshly built one. The tests
// first read flags, geometry and texts from the widgets, then run the harness so that the screen
// is drawn, and compare single pixels at places taken from the widgets' areas.
class NdiDecoderScreenTest : public ScreensTest {
  protected:
    NdiDecoderScreenTest() {
        start_gui();
        show(ui->ndi_decoder_scr);
    }
};

TEST_F(NdiDecoderScreenTest, ListShownSearchHidden) {
    EXPECT_TRUE(lv_obj_has_flag(ui->ndi_decoder_search_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(ui->ndi_decoder_list_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(lv_obj_get_width(ui->ndi_decoder_search_spinner), 240);
    EXPECT_EQ(lv_obj_get_x(ui->ndi_decoder_search_spinner), 350);
    // Adding 360 before the modulo keeps the span right when the arc crosses zero: from 330 to 30
    // gives (30 + 360 - 330) % 360 = 60.
    uint16_t span = (uint16_t)((lv_arc_get_angle_end(ui->ndi_decoder_search_spinner) + 360 -
                                lv_arc_get_angle_start(ui->ndi_decoder_search_spinner)) %
                               360);
    EXPECT_EQ(span, 60) << "an arc of 60 degrees";
    // The gaps are uneven (128, 130, 127), so the positions are listed, not computed from a pitch.
    const lv_coord_t rows[4] = {13, 141, 271, 398};
    for (int i = 0; i < 4; ++i) {
        lv_obj_t* r = field("ndi_decoder_row_" + std::to_string(i + 1) + "_btn");
        EXPECT_EQ(lv_obj_get_y(r), rows[i]);
        EXPECT_STREQ(lv_label_get_text(lv_obj_get_child(r, 0)), "");
    }
    EXPECT_STREQ(lv_label_get_text(ui->ndi_decoder_page_btn_label), "Page 1 ");
    EXPECT_STREQ(lv_label_get_text(ui->ndi_decoder_search_btn_label), "Search NDI sources ");
    EXPECT_EQ(lv_obj_get_x(ui->ndi_decoder_search_btn), 42);
    EXPECT_FALSE(lv_obj_has_state(ui->ndi_decoder_enable_sw, LV_STATE_CHECKED));

    // Drawn: the first row dark, no spinner colours in the right half.
    hx.run(20);
    lv_area_t r1 = area(ui->ndi_decoder_row_1_btn);
    EXPECT_EQ(hx.pixel((lv_coord_t)(r1.x1 + 300), (lv_coord_t)(r1.y1 + 55)), 0xFF292929u);
    lv_area_t s = area(ui->ndi_decoder_search_spinner);
    // Every fourth pixel is enough: 240 px of width still gives 60 samples a line.
    for (int y = s.y1; y <= s.y2; y += 4)
        for (int x = s.x1; x <= s.x2; x += 4) {
            uint32_t px = hx.pixel((lv_coord_t)x, (lv_coord_t)y) & 0xFFFFFF;
            ASSERT_NE(px, 0x00FF86u);
            ASSERT_NE(px, 0xD5D6DEu);
        }
}

TEST_F(NdiDecoderScreenTest, DividerPointsReachPastItsObject) {
    lv_obj_t* line = ui->ndi_decoder_divider_line;
    EXPECT_EQ(lv_obj_get_height(line), 520);
    EXPECT_EQ(lv_obj_get_y(line), 6);
    const lv_line_t* l = reinterpret_cast<const lv_line_t*>(line);
    // Must stop the test on failure, since the next check reads the second point.
    ASSERT_EQ(l->point_num, 2u);
    EXPECT_EQ(l->point_array[1].y, 540);
    hx.run(20);
    lv_area_t a = area(line);
    // The object spans 548 to 1067, while its second point lies at 548 + 540 = 1088. Without the
    // clipping, the sample at 1071 below would still be grey.
    EXPECT_EQ(a.y2, 540 + 2 + 6 + 520 - 1);
    // Grey down to the object's end (and its 2 px of drawing room), the panel below.
    EXPECT_EQ(hx.pixel(a.x1, (lv_coord_t)(a.y2 - 4)) & 0xFFFFFF, 0x757575u);
    EXPECT_EQ(hx.pixel(a.x1, (lv_coord_t)(a.y2 + 4)) & 0xFFFFFF, 0x3F3F3Fu);
}

TEST_F(NdiDecoderScreenTest, CheckedRowWithItsCheckedStyleShowsTheGreen) {
    lv_obj_t* row = ui->ndi_decoder_row_2_btn;
    lv_obj_set_style_bg_color(row, lv_color_hex(0x00BF64), LV_PART_MAIN | LV_STATE_CHECKED);
    lv_obj_add_state(row, LV_STATE_CHECKED);
    hx.run(20);
    lv_area_t a = area(row);
    EXPECT_EQ(hx.pixel((lv_coord_t)(a.x1 + 300), (lv_coord_t)(a.y1 + 55)), 0xFF00BF64u);
    // The style and state were set on row 2 alone, so its neighbour must stay dark.
    lv_area_t other = area(ui->ndi_decoder_row_3_btn);
    EXPECT_EQ(hx.pixel((lv_coord_t)(other.x1 + 300), (lv_coord_t)(other.y1 + 55)), 0xFF292929u);
}

}  // namespace
