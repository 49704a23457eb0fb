// The VIEWS screen as built: slot order and places, and the confirmation panel that is visible at
// build and takes the taps over the slots it covers.
#include "panelui/gui/screens/fonts.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

class ViewsScreenTest : public ScreensTest {
  protected:
    // Both steps run before each test body, so the screen is already built and active when a test
    // reads its fields.
    ViewsScreenTest() {
        start_gui();
        show(ui->views_scr);
    }

    // Slots are counted from 1 here, as in the field names: slot(3) is views_slot_3_imgbtn.
    lv_obj_t* slot(int n) { return field("views_slot_" + std::to_string(n) + "_imgbtn"); }
};

TEST_F(ViewsScreenTest, SlotsInRecordOrderAndTheirPlaces) {
    EXPECT_LT(lv_obj_get_index(ui->views_slot_10_imgbtn), lv_obj_get_index(ui->views_slot_9_imgbtn))
        << "slot 10 is created before slot 9";
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        // Five slots to a row: slot 7 gives column 1 and row 1, hence x = 105 + 250 = 355 and y =
        // 168 + 172 = 340.
        int c = (n - 1) % 5, r = (n - 1) / 5;
        // Slot 1 stands off the grid, two pixels further left and one higher than the formula
        // gives.
        lv_coord_t x = n == 1 ? 103 : (lv_coord_t)(105 + 250 * c);
        lv_coord_t y = n == 1 ? 167 : (lv_coord_t)(168 + 172 * r);
        EXPECT_EQ(lv_obj_get_x(slot(n)), x);
        EXPECT_EQ(lv_obj_get_y(slot(n)), y);
        EXPECT_TRUE(lv_obj_has_flag(slot(n), LV_OBJ_FLAG_CHECKABLE));
        EXPECT_TRUE(lvgl_testkit::event_callbacks(slot(n)).empty()) << "binder stand-in";
    }
    EXPECT_EQ(lv_obj_get_width(ui->views_load_btn), 427);
    EXPECT_EQ(lv_obj_get_width(ui->views_save_btn), 429);
    EXPECT_EQ(lv_obj_get_y(ui->views_save_cancel_btn), 157);
    EXPECT_EQ(lv_obj_get_y(ui->views_save_confirm_btn), 148);
    // The escaped bytes are the UTF-8 form of U+FF1F, the full-width question mark, which the next
    // check looks up in the size-48 glyph set.
    EXPECT_STREQ(lv_label_get_text(ui->views_save_question_label), "Save the view 1\xEF\xBC\x9F");
    EXPECT_TRUE(gui::font_glyph_set_has(&font_ui_48, 0xFF1F));
    EXPECT_FALSE(lv_obj_has_flag(ui->views_save_confirm_cont, LV_OBJ_FLAG_HIDDEN));
}

TEST_F(ViewsScreenTest, ConfirmationTakesTheTapsOverTheSlotsItCovers) {
    // Slots, panel and both buttons are all watched, so the log names whichever object really took
    // a tap.
    for (int n = 1; n <= 10; ++n)
        log.watch(slot(n), "slot" + std::to_string(n));
    log.watch(ui->views_save_confirm_cont, "confirm_panel");
    log.watch(ui->views_save_cancel_btn, "cancel");
    log.watch(ui->views_save_confirm_btn, "confirm");
    // Expected receiver of a tap at each slot's centre: slots 1, 2, 6 and 7 are clear of the panel
    // there, 8 lies under Cancel, 10 under Confirm, and the rest under the panel's own surface.
    struct Case {
        int slot;
        const char* clicked;
    } cases[] = {
        {1, "slot1"},         {2, "slot2"},    {3, "confirm_panel"}, {4, "confirm_panel"},
        {5, "confirm_panel"}, {6, "slot6"},    {7, "slot7"},         {8, "cancel"},
        {9, "confirm_panel"}, {10, "confirm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        lv_area_t a = area(slot(c.slot));
        log.clear();
        hx.tap((lv_coord_t)((a.x1 + a.x2) / 2), (lv_coord_t)((a.y1 + a.y2) / 2));
        std::vector<std::string> clicks;
        for (const std::string& l : log.lines())
            if (l.find(":CLICKED") != std::string::npos) clicks.push_back(l);
        // Comparing the whole list demands exactly one click, so a tap that also reached the slot
        // beneath would fail.
        EXPECT_EQ(clicks, std::vector<std::string>{std::string(c.clicked) + ":CLICKED"});
    }
    // Once the page hides the panel, the slots below take their taps.
    lv_obj_add_flag(ui->views_save_confirm_cont, LV_OBJ_FLAG_HIDDEN);
    // Slot 4 is used because the panel took its tap in the table above.
    lv_area_t a = area(slot(4));
    EXPECT_EQ(touched((lv_coord_t)((a.x1 + a.x2) / 2), (lv_coord_t)((a.y1 + a.y2) / 2)), slot(4));
}

}  // namespace
