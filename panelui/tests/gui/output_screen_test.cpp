// The OUTPUT screen as built: what is visible, flags, scroll extents, the numbers its layout fixes
// and which widget a touch reaches where widgets overlap.
#include <algorithm>

#include "panelui/gui/screens/fonts.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

class OutputScreenTest : public ScreensTest {
  protected:
    OutputScreenTest() {
        start_gui();
        show(ui->output_scr);
    }

    // Shows one lower-right panel, as the page code does (all others hidden).
    void show_panel(lv_obj_t* panel) {
        // Hiding all ten first leaves one lower-right panel shown, so a touch cannot land on a
        // neighbour. The menu is not in the list, so passing output_main_cont hides the ten and
        // leaves the menu visible.
        for (lv_obj_t* p : right_panels())
            lv_obj_add_flag(p, LV_OBJ_FLAG_HIDDEN);
        lv_obj_clear_flag(panel, LV_OBJ_FLAG_HIDDEN);
        // LVGL defers its layout, so the toolkit runs before a caller reads scroll extents or asks
        // what lies at a point.
        hx.run(10);
    }

    // The panels that share the lower-right area. One added to the screen belongs here too, or
    // show_panel() would not hide it.
    std::vector<lv_obj_t*> right_panels() const {
        return {ui->output_test_pattern_cont, ui->output_bitrate_cont,
                ui->output_mode_cont,         ui->output_stream_cont,
                ui->output_record_cont,       ui->output_disk_info_cont,
                ui->output_config_cont,       ui->output_disk_format_cont,
                ui->output_format_cont,       ui->output_rec_notice_cont};
    }

    // Screen point of a place given in a lower-right panel's own coordinates.
    static lv_point_t in_panel(lv_coord_t x, lv_coord_t y) {
        // The panels start at (960, 540) and child coordinates count from inside the 2 px border:
        // (300, 330) becomes (1262, 872). Scrolling is not taken into account, so the result fits
        // only a panel standing at its top.
        return {(lv_coord_t)(960 + 2 + x), (lv_coord_t)(540 + 2 + y)};
    }
    static lv_obj_t* touched_in_panel(lv_coord_t x, lv_coord_t y) {
        lv_point_t p = in_panel(x, y);
        return touched(p.x, p.y);
    }
};

TEST_F(OutputScreenTest, OnlyTheMenuAndTheHeaderAreVisibleAtBuild) {
    for (lv_obj_t* p : right_panels())
        EXPECT_TRUE(lv_obj_has_flag(p, LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(ui->output_main_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(ui->output_frame_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(lv_obj_get_child_cnt(ui->output_scr), 12u) << "frame, menu and ten panels";
    // The top byte is alpha, so zero means that nothing has been drawn at this point.
    EXPECT_EQ(hx.pixel(1400, 800) >> 24, 0u) << "lower right shows the video";
    EXPECT_EQ(hx.pixel(400, 1000), 0xFF3F3F3Fu) << "the menu panel";
    // The recording notice, created last, lies above all.
    EXPECT_EQ(lv_obj_get_index(ui->output_rec_notice_cont), 11u);
}

TEST_F(OutputScreenTest, ImagesAreClickableChevronsCheckableSwitchesOff) {
    // The widgets come from the screen table, so a picture, chevron or switch added to the screen
    // is checked without being named here. The totals below must then follow; they also keep the
    // loop from passing with nothing checked.
    const ScreenInfo& s = *screen_find("output");
    int images = 0, chevrons = 0, switches = 0;
    for (size_t i = 0; i < s.widget_count; ++i) {
        lv_obj_t* obj = screen_widget(ui, s.widgets[i]);
        std::string kind = screen_field_kind(s.widgets[i].name);
        SCOPED_TRACE(s.widgets[i].name);
        if (kind == "img") {
            ++images;
            EXPECT_TRUE(lv_obj_has_flag(obj, LV_OBJ_FLAG_CLICKABLE));
        } else if (kind == "imgbtn") {
            ++chevrons;
            EXPECT_TRUE(lv_obj_has_flag(obj, LV_OBJ_FLAG_CHECKABLE));
        } else if (kind == "sw") {
            ++switches;
            EXPECT_FALSE(lv_obj_has_state(obj, LV_STATE_CHECKED));
        }
    }
    EXPECT_EQ(images, 15);   // 6 + 6 radio marks, globe, record state, USB disk
    EXPECT_EQ(chevrons, 6);  // Mode, stream Bitrate and the four record rows
    EXPECT_EQ(switches, 4);
    EXPECT_EQ(lv_img_get_src(ui->output_format_2160p60_radio_img),
              lv_img_get_src(ui->output_rate_low_radio_img))
        << "2160p60 and Low carry the on mark";
}

TEST_F(OutputScreenTest, LongPanelsScrollToTheirContentAndTheOthersFit) {
    struct Case {
        const char* name;
        lv_obj_t* panel;
        lv_coord_t content_bottom;  // 0: fits
        lv_scrollbar_mode_t mode;
    } cases[] = {
        {"format list", ui->output_format_cont, 934, LV_SCROLLBAR_MODE_ON},
        {"stream", ui->output_stream_cont, 1678, LV_SCROLLBAR_MODE_ON},
        {"record", ui->output_record_cont, 1040, LV_SCROLLBAR_MODE_ON},
        {"bit-rate list", ui->output_bitrate_cont, 932, LV_SCROLLBAR_MODE_ON},
        {"menu", ui->output_main_cont, 0, LV_SCROLLBAR_MODE_OFF},
        {"test pattern", ui->output_test_pattern_cont, 0, LV_SCROLLBAR_MODE_OFF},
        {"disk format", ui->output_disk_format_cont, 0, LV_SCROLLBAR_MODE_OFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_panel(c.panel);
        EXPECT_EQ(lv_obj_get_scrollbar_mode(c.panel), c.mode);
        // This leaves 536 px of view. The format list ends at 934, so 934 - 536 = 398 px lie below
        // the view while it stands at its top; for the stream panel it is 1678 - 536 = 1142.
        const lv_coord_t inner = 540 - 2 * 2;  // inside the 2 px border
        if (c.content_bottom) {
            EXPECT_EQ(lv_obj_get_scroll_bottom(c.panel), c.content_bottom - inner);
            // A negative distance moves the content up. 5000 px is more than any of these panels
            // has, and the bounded call stops at the end, so the position reached must equal the
            // extent read before.
            lv_obj_scroll_by_bounded(c.panel, 0, -5000, LV_ANIM_OFF);
            EXPECT_EQ(lv_obj_get_scroll_y(c.panel), c.content_bottom - inner);
        } else {
            // Content that ends above the lower edge gives a negative extent, so zero is the upper
            // limit and not the expected value.
            EXPECT_LE(lv_obj_get_scroll_bottom(c.panel), 0);
        }
    }
}

TEST_F(OutputScreenTest, BitrateRowsAndTheirMarks) {
    // Row tops are 135 to 137 px apart and the marks sit 18 to 20 px below them, so each figure is
    // listed instead of computed. The mark of Low is expected at 134 + 20 = 154. Only Low, which
    // carries the on mark, has the lighter background.
    struct Row {
        lv_obj_t* btn;
        lv_obj_t* radio;
        lv_coord_t y, radio_below;
        uint32_t bg;
    } rows[] = {
        {ui->output_rate_low_btn, ui->output_rate_low_radio_img, 134, 20, 0x292929},
        {ui->output_rate_medium_low_btn, ui->output_rate_medium_low_radio_img, 271, 18, 0x232323},
        {ui->output_rate_medium_btn, ui->output_rate_medium_radio_img, 406, 19, 0x232323},
        {ui->output_rate_medium_high_btn, ui->output_rate_medium_high_radio_img, 542, 19, 0x232323},
        {ui->output_rate_high_btn, ui->output_rate_high_radio_img, 678, 20, 0x232323},
        {ui->output_rate_ultra_btn, ui->output_rate_ultra_radio_img, 814, 18, 0x232323},
    };
    lv_obj_update_layout(ui->output_scr);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.y);
        EXPECT_EQ(lv_obj_get_y(r.btn), r.y);
        EXPECT_EQ(lv_obj_get_x(r.btn), 42);
        EXPECT_EQ(lv_obj_get_y(r.radio), r.y + r.radio_below);
        EXPECT_EQ(lv_obj_get_x(r.radio), 782);
        EXPECT_EQ(lv_obj_get_style_bg_color(r.btn, LV_PART_MAIN).full & 0xFFFFFF, r.bg);
    }
    // Created from the bottom up: Ultra first among the rows.
    EXPECT_LT(lv_obj_get_index(ui->output_rate_ultra_btn),
              lv_obj_get_index(ui->output_rate_low_btn));
}

TEST_F(OutputScreenTest, DestinationRowsAndWrappingUrls) {
    // Tops of the rows and of the URL texts, both in the stream panel's coordinates. Neither the
    // spacing of the rows (228, 228, 230) nor the offset of each text in its row (33, 34, 36, 32)
    // is regular.
    const lv_coord_t rows[4] = {792, 1020, 1248, 1478};
    const lv_coord_t labels[4] = {825, 1054, 1284, 1510};
    lv_obj_t* const btns[4] = {ui->output_url1_btn, ui->output_url2_btn, ui->output_url3_btn,
                               ui->output_url4_btn};
    lv_obj_t* const urls[4] = {ui->output_url1_label, ui->output_url2_label, ui->output_url3_label,
                               ui->output_url4_label};
    lv_obj_update_layout(ui->output_scr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lv_obj_get_y(btns[i]), rows[i]);
        EXPECT_EQ(lv_obj_get_y(urls[i]), labels[i]);
        EXPECT_EQ(lv_obj_get_parent(urls[i]), ui->output_stream_cont) << "laid over, a sibling";
    }
    const char* url = "rtmp://live-push.example.com/live/a-rather-long-stream-key-0123456789abcdef";
    lv_label_set_text(ui->output_url1_label, url);
    lv_obj_update_layout(ui->output_scr);
    // The width must not grow with the text: the fixed 760 px are what makes a long URL wrap.
    EXPECT_EQ(lv_obj_get_width(ui->output_url1_label), 760);
    lv_point_t size;
    lv_label_get_text_size(ui->output_url1_label, 760, &size);
    EXPECT_LE(size.x, 760);
    EXPECT_GE(size.y, 2 * font_ui_28.line_height) << "wraps onto a second line";
}

TEST_F(OutputScreenTest, NdiRowTakesTouchesOverTheHiddenModeRow) {
    show_panel(ui->output_stream_cont);
    EXPECT_TRUE(lv_obj_has_flag(ui->output_stream_mode_btn, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(ui->output_stream_mode_imgbtn, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(ui->output_stream_mode_label, LV_OBJ_FLAG_HIDDEN));
    // Both points lie within the 536 px in view at the top, so no scrolling is needed. LVGL passes
    // over hidden objects when it looks for the touched one, which leaves the place to the NDI
    // row.
    EXPECT_EQ(touched_in_panel(200, 500), ui->output_ndi_btn);  // y 491..620 of both rows
    EXPECT_EQ(touched_in_panel(700, 530), ui->output_ndi_sw);
    // Shown, the Mode row (created later) would lie on top.
    lv_obj_clear_flag(ui->output_stream_mode_btn, LV_OBJ_FLAG_HIDDEN);
    EXPECT_EQ(touched_in_panel(200, 500), ui->output_stream_mode_btn);
}

TEST_F(OutputScreenTest, RecordButtonTouchesPassTheIconsOnlyWithoutTheirClickFlag) {
    show_panel(ui->output_record_cont);
    // The icon is a sibling of the button and not its child, so hit testing alone decides which of
    // them gets a touch.
    EXPECT_EQ(lv_obj_get_parent(ui->output_disk_img), ui->output_record_cont);
    EXPECT_EQ(touched_in_panel(190, 255), ui->output_disk_img);
    EXPECT_EQ(touched_in_panel(780, 250), ui->output_record_state_img);
    EXPECT_EQ(touched_in_panel(500, 210), ui->output_record_status_btn) << "labels take none";
    // Without the flag LVGL's search goes on to the object beneath, here the button.
    lv_obj_clear_flag(ui->output_disk_img, LV_OBJ_FLAG_CLICKABLE);
    EXPECT_EQ(touched_in_panel(190, 255), ui->output_record_status_btn);

    log.watch(ui->output_record_status_btn, "record");
    lv_point_t p = in_panel(190, 255);
    hx.tap(p.x, p.y);
    auto has_click = [&] {
        return std::find(log.lines().begin(), log.lines().end(), "record:CLICKED") !=
               log.lines().end();
    };
    EXPECT_TRUE(has_click());

    // Otherwise the click logged by the first tap would still be found.
    log.clear();
    lv_obj_add_state(ui->output_record_status_btn, LV_STATE_DISABLED);
    hx.tap(p.x, p.y);
    EXPECT_FALSE(has_click()) << "a disabled record button takes no touch";
}

TEST_F(OutputScreenTest, NoticeLiesOverTheFormatList) {
    show_panel(ui->output_format_cont);
    // The flag is cleared directly because show_panel() would hide the format list again.
    lv_obj_clear_flag(ui->output_rec_notice_cont, LV_OBJ_FLAG_HIDDEN);
    hx.run(10);
    EXPECT_GT(lv_obj_get_index(ui->output_rec_notice_cont),
              lv_obj_get_index(ui->output_format_cont));
    // Whichever of the two takes the touch, the row underneath does not get it.
    lv_obj_t* hit = touched_in_panel(300, 330);  // on the 2160p60 row
    EXPECT_TRUE(hit == ui->output_rec_notice_cont || hit == ui->output_rec_notice_label);
    // The veil darkens the row: 0x292929 under black at 192 of 255.
    lv_point_t p = in_panel(300, 330);
    // 0x29 is 41, and 41 * (255 - 192) / 255 gives about 10, under the limit of 0x12 (18); the
    // bare row would fail with 41. The row is grey, so one colour channel is enough.
    uint32_t px = hx.pixel(p.x, p.y);
    EXPECT_EQ(px >> 24, 255u);
    EXPECT_LT((px >> 16) & 0xFF, 0x12u);
}

TEST_F(OutputScreenTest, TextsAsBuilt) {
    EXPECT_STREQ(lv_label_get_text(ui->output_test_pattern_btn_label), "Test\nPattern");
    EXPECT_STREQ(lv_label_get_text(ui->output_format_custom_btn_label), "  3840 x 2160 @ 50");
    EXPECT_STREQ(lv_label_get_text(ui->output_color_bar_btn_label), "  Color Bar");
    EXPECT_STREQ(lv_label_get_text(ui->output_rate_low_btn_label), "Low (2Mbps)");
    // The message ends in a multi-byte UTF-8 character, written as escaped bytes; an ASCII mark in
    // its place would not compare equal.
    EXPECT_STREQ(lv_label_get_text(ui->output_disk_format_msg_label),
                 "Confirm to format the USB disk\xEF\xBC\x9F");
    EXPECT_EQ(lv_bar_get_value(ui->output_disk_usage_bar), 50);
    lv_obj_update_layout(ui->output_scr);
    EXPECT_EQ(lv_obj_get_x(ui->output_disk_format_yes_btn), 534);
    EXPECT_EQ(lv_obj_get_x(ui->output_disk_format_no_btn), 163);
    EXPECT_EQ(lv_obj_get_x(ui->output_custom_edit_btn), 837);
    EXPECT_EQ(lv_obj_get_y(ui->output_custom_edit_btn), 10);
}

}  // namespace
