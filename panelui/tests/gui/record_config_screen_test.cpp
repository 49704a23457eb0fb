// The record configuration screen as built: three visible layers in z-order, the channel rows
// with their off-column exceptions, creation order of the pop-up and the list's scroll extent.
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

// Checks the record configuration screen as it is built, before the page's loaded handler hides
// layers or rewrites texts and marks. The fixture builds the interface, shows the screen and
// settles its layout; the tests then read flags, positions, texts and child order straight from
// the widgets. Child order matters because it decides what is drawn on top and what a touch hits.
// The expected numbers are exact pixels, including the rows that stand slightly out of line, so
// moving a widget means changing them here too.
class RecordConfigScreenTest : public ScreensTest {
  protected:
    RecordConfigScreenTest() {
        start_gui();
        show(ui->record_config_scr);
        // LVGL puts layout off until it is needed for drawing, so positions and sizes are brought
        // up to date here before a test reads them.
        lv_obj_update_layout(ui->record_config_scr);
    }
};

TEST_F(RecordConfigScreenTest, NothingHiddenAndNoticeOverPopupOverList) {
    // The result is dereferenced at once, so the name has to be that of a known screen.
    const ScreenInfo& s = *screen_find("record_config");
    int chevrons = 0, radios = 0;
    for (size_t i = 0; i < s.widget_count; ++i) {
        lv_obj_t* obj = screen_widget(ui, s.widgets[i]);
        EXPECT_FALSE(lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN)) << s.widgets[i].name;
        std::string kind = screen_field_kind(s.widgets[i].name);
        // Each flag adds 0 or 1. The seven checkable image buttons are the chevrons of the channel
        // rows; the twelve clickable images are the marks of six formats and six bit rates.
        if (kind == "imgbtn") chevrons += lv_obj_has_flag(obj, LV_OBJ_FLAG_CHECKABLE);
        if (kind == "img") radios += lv_obj_has_flag(obj, LV_OBJ_FLAG_CLICKABLE);
    }
    EXPECT_EQ(chevrons, 7);
    EXPECT_EQ(radios, 12);
    // LVGL draws later siblings over earlier ones, so a rising child index puts the list lowest,
    // the pop-up over it and the notice on top.
    EXPECT_LT(lv_obj_get_index(ui->record_config_main_cont),
              lv_obj_get_index(ui->record_config_menu_cont));
    EXPECT_LT(lv_obj_get_index(ui->record_config_menu_cont),
              lv_obj_get_index(ui->record_config_rec_notice_cont));
    lv_obj_t* hit = touched(400, 700);
    EXPECT_TRUE(hit == ui->record_config_rec_notice_cont) << "the notice takes the touches";
    // The top byte of a pixel is its alpha, and 0 means that nothing is drawn there.
    EXPECT_EQ(hx.pixel(400, 300) >> 24, 0u) << "upper half shows the video";
}

TEST_F(RecordConfigScreenTest, ChannelRowsWithTheirExceptions) {
    // Each row has its own numbers because no single step fits: y grows by 135, 133, 134, 134, 135
    // and 133. IN 2's row stands at x 323 and not 324, IN 4's tick box at 49 and not 50, IN 6's
    // caption and chevron at 1038 and 1743, and PGM's format label is 460 wide where the inputs
    // have 350. The ticks are the pictures the screen starts with; no budget has been worked out
    // yet.
    struct Row {
        const char* name;
        lv_obj_t *check, *row, *name_label, *format, *bitrate_caption, *chevron;
        lv_coord_t check_x, row_x, row_y, format_w, caption_x, chevron_x;
        const lv_img_dsc_t* tick;
    } rows[] = {
        {"PGM", ui->record_config_pgm_check_btn, ui->record_config_pgm_btn,
         ui->record_config_pgm_name_label, ui->record_config_pgm_format_label,
         ui->record_config_pgm_bitrate_caption_label, ui->record_config_pgm_imgbtn, 50, 324, 134,
         460, 1055, 1745, &img_record_config_check_on},
        {"IN 1", ui->record_config_in1_check_btn, ui->record_config_in1_btn,
         ui->record_config_in1_name_label, ui->record_config_in1_format_label,
         ui->record_config_in1_bitrate_caption_label, ui->record_config_in1_imgbtn, 50, 324, 269,
         350, 1055, 1745, &img_record_config_check_free},
        {"IN 2", ui->record_config_in2_check_btn, ui->record_config_in2_btn,
         ui->record_config_in2_name_label, ui->record_config_in2_format_label,
         ui->record_config_in2_bitrate_caption_label, ui->record_config_in2_imgbtn, 50, 323, 402,
         350, 1055, 1745, &img_record_config_check_off},
        {"IN 3", ui->record_config_in3_check_btn, ui->record_config_in3_btn,
         ui->record_config_in3_name_label, ui->record_config_in3_format_label,
         ui->record_config_in3_bitrate_caption_label, ui->record_config_in3_imgbtn, 50, 324, 536,
         350, 1055, 1745, &img_record_config_check_off},
        {"IN 4", ui->record_config_in4_check_btn, ui->record_config_in4_btn,
         ui->record_config_in4_name_label, ui->record_config_in4_format_label,
         ui->record_config_in4_bitrate_caption_label, ui->record_config_in4_imgbtn, 49, 324, 670,
         350, 1055, 1745, &img_record_config_check_off},
        {"IN 5", ui->record_config_in5_check_btn, ui->record_config_in5_btn,
         ui->record_config_in5_name_label, ui->record_config_in5_format_label,
         ui->record_config_in5_bitrate_caption_label, ui->record_config_in5_imgbtn, 50, 324, 805,
         350, 1055, 1745, &img_record_config_check_off},
        {"IN 6", ui->record_config_in6_check_btn, ui->record_config_in6_btn,
         ui->record_config_in6_name_label, ui->record_config_in6_format_label,
         ui->record_config_in6_bitrate_caption_label, ui->record_config_in6_imgbtn, 50, 324, 938,
         350, 1038, 1743, &img_record_config_check_off},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lv_obj_get_x(r.check), r.check_x);
        EXPECT_EQ(lv_obj_get_x(r.row), r.row_x);
        EXPECT_EQ(lv_obj_get_y(r.row), r.row_y);
        EXPECT_EQ(lv_obj_get_width(r.format), r.format_w);
        EXPECT_EQ(lv_obj_get_x(r.bitrate_caption), r.caption_x);
        EXPECT_EQ(lv_obj_get_x(r.chevron), r.chevron_x);
        EXPECT_STREQ(lv_label_get_text(r.name_label), r.name);
        EXPECT_EQ(lv_obj_get_style_bg_img_src(r.check, LV_PART_MAIN), r.tick);
    }
    // The line breaks at the end belong to the texts and differ between the two captions, so they
    // are compared too.
    EXPECT_STREQ(lv_label_get_text(ui->record_config_pgm_bitrate_caption_label), "Bitrate\n\n");
    EXPECT_STREQ(lv_label_get_text(ui->record_config_in1_format_caption_label), "Format\n");
    // The seven rows reach y = 1058 in a 540 px layer, which therefore scrolls.
    EXPECT_EQ(lv_obj_get_scroll_bottom(ui->record_config_main_cont), 1058 - (540 - 4));
    // This mode keeps the scrollbar drawn at rest as well, not just while the list moves.
    EXPECT_EQ(lv_obj_get_scrollbar_mode(ui->record_config_main_cont), LV_SCROLLBAR_MODE_ON);
}

TEST_F(RecordConfigScreenTest, PopupCreationOrder) {
    // Presets are created Low, Medium, Medium Low, Medium High, High, Ultra; their marks in
    // screen order; the format rows bottom up, their marks top down.
    lv_obj_t* const created[] = {
        ui->record_config_rate_low_btn,          ui->record_config_rate_medium_btn,
        ui->record_config_rate_medium_low_btn,   ui->record_config_rate_medium_high_btn,
        ui->record_config_rate_high_btn,         ui->record_config_rate_ultra_btn,
        ui->record_config_rate_low_radio_img,    ui->record_config_rate_medium_low_radio_img,
        ui->record_config_rate_medium_radio_img, ui->record_config_rate_medium_high_radio_img,
        ui->record_config_rate_high_radio_img,   ui->record_config_rate_ultra_radio_img,
        ui->record_config_format_6_btn,          ui->record_config_format_5_btn,
        ui->record_config_format_4_btn,          ui->record_config_format_3_btn,
        ui->record_config_format_2_btn,          ui->record_config_format_1_btn,
        ui->record_config_format_1_radio_img,    ui->record_config_format_6_radio_img,
        ui->record_config_menu_back_btn,         ui->record_config_menu_title_label,
    };
    // Neighbours are compared in pairs, and i + 1 stays below the count so that the last step
    // reads the final entry. The indices have to rise but need not be adjacent, so widgets not
    // listed here may lie between.
    for (size_t i = 0; i + 1 < sizeof created / sizeof created[0]; ++i)
        EXPECT_LT(lv_obj_get_index(created[i]), lv_obj_get_index(created[i + 1])) << i;
    // Medium is created before Medium Low yet stands below it, 404 against 269, so the creation
    // order cannot be read off the screen.
    EXPECT_EQ(lv_obj_get_y(ui->record_config_rate_medium_btn), 404);
    EXPECT_EQ(lv_obj_get_y(ui->record_config_rate_medium_low_btn), 269);
    // Row 1 carries the mark as built. The page sets the marks itself when it fills the menu, for
    // example row 5 for a 1080p60 output.
    EXPECT_EQ(lv_img_get_src(ui->record_config_format_1_radio_img), &img_radio_on);
    EXPECT_EQ(lv_img_get_src(ui->record_config_format_2_radio_img), &img_radio_off);
    // Rows 5 and 6 start with the same text, and the two leading spaces are part of it.
    EXPECT_STREQ(lv_label_get_text(ui->record_config_format_5_btn_label), "  1920 x 1080 @ 50");
    EXPECT_STREQ(lv_label_get_text(ui->record_config_format_6_btn_label), "  1920 x 1080 @ 50");
    EXPECT_STREQ(lv_label_get_text(ui->record_config_rate_ultra_btn_label), "Ultra (32Mbps)");
}

}  // namespace
