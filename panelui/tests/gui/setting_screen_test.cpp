// The SETTINGS screen as built: its 13 field groups, the visible set, the scrolling menu, the
// panels' irregular places and texts, the invisible long-press button, the clipped separators,
// the reset arc that only shows a value, the scrolling IP panel and its QR code.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "panelui/gui/screens/artwork/images.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/lvgl/testkit/png_io.h"
#include "platform/testing/sandbox.h"

namespace {

// Checks the built SETTINGS screen against fixed expectations: the order of its widget record,
// coordinates, texts, flags, drawn pixels and reactions to input. The fixture starts the GUI and
// shows the screen, and the tests then read the widgets through ui and drive the pointer, the
// encoder and time through hx. The detail panels lie over one another, so a test that samples
// pixels or touches a widget inside one first isolates it with only(). Coordinates taken with
// area() are copies and have to be read again after a scroll.
class SettingScreenTest : public ScreensTest {
  protected:
    // GoogleTest constructs a new fixture for each test, so the start and the switch to this
    // screen run before every test body.
    SettingScreenTest() {
        start_gui();
        show(ui->setting_scr);
    }
    // Shows `panel` alone among the eleven detail panels.
    void only(lv_obj_t* panel) {
        // Hides the whole list first, so the result does not depend on which panels an earlier
        // step left visible. The menu is not in the list and keeps its state.
        for (lv_obj_t* p : panels())
            lv_obj_add_flag(p, LV_OBJ_FLAG_HIDDEN);
        lv_obj_clear_flag(panel, LV_OBJ_FLAG_HIDDEN);
        // Lets LVGL process the changed flags before the caller reads coordinates or pixels.
        hx.run(20);
    }
    // A detail panel added to the screen must be added here too. Otherwise only() would leave it
    // as it is, possibly covering the panel under test, and VisibleSetAfterBuild would not check
    // it.
    std::vector<lv_obj_t*> panels() {
        return {ui->setting_language_cont,  ui->setting_version_cont,     ui->setting_fan_cont,
                ui->setting_tbar_cont,      ui->setting_button_test_cont, ui->setting_reset_cont,
                ui->setting_update_cont,    ui->setting_ip_cont,          ui->setting_time_cont,
                ui->setting_time_zone_cont, ui->setting_cloud_cont};
    }
    // Drops the top byte, so that colours compare by red, green and blue alone, whatever alpha the
    // source delivers.
    static uint32_t rgb(uint32_t argb) { return argb & 0xFFFFFF; }
};

// The index is the distance of the found entry from the start of the widget array. An unknown name
// records a failure and returns 0, which is also the index of the first widget, so only the
// recorded failure tells the two apart.
size_t field_index(const ScreenInfo& s, const char* name) {
    const ScreenFieldInfo* f = screen_field_find(s, name);
    EXPECT_NE(f, nullptr) << name;
    return f ? (size_t)(f - s.widgets) : 0;
}

TEST_F(SettingScreenTest, ThirteenGroupsInRecordOrder) {
    const ScreenInfo& s = *screen_find("setting");
    // Stops the test here on a mismatch, because the positions checked below assume this total.
    ASSERT_EQ(s.widget_count, 269u);
    // Only the first and last name of a group are looked up. Two fields swapped in the middle of a
    // group would still pass.
    struct Group {
        const char *first, *last;
        size_t count;
    } groups[] = {
        {"setting_frame_cont", "setting_in6_label", 10},
        {"setting_main_cont", "setting_reset_arrow_imgbtn_label", 44},
        {"setting_language_cont", "setting_chinese_radio_img", 10},
        {"setting_version_cont", "setting_version_back_btn_label", 16},
        {"setting_fan_cont", "setting_temp_value_label", 16},
        {"setting_tbar_cont", "setting_tbar_result_label", 19},
        {"setting_button_test_cont", "setting_key_name_label", 6},
        {"setting_reset_cont", "setting_reset_title_label", 12},
        {"setting_update_cont", "setting_update_spinner", 13},
        {"setting_ip_cont", "setting_ip_qrcode", 49},
        {"setting_time_cont", "setting_time_auto_sw", 45},
        {"setting_time_zone_cont", "setting_time_zone_back_btn_label", 11},
        {"setting_cloud_cont", "setting_cloud_back_btn_label", 18},
    };
    // Running start index of the group at hand. The first group has 10 fields, so it must span 0
    // to 9 and the second must start at 10; with its 44 fields that one ends at 53 and the third
    // starts at 54. A gap or an overlap shows up as a wrong first or last index.
    size_t next = 0;
    for (const Group& g : groups) {
        EXPECT_EQ(field_index(s, g.first), next) << g.first;
        EXPECT_EQ(field_index(s, g.last), next + g.count - 1) << g.last;
        next += g.count;
    }
    EXPECT_EQ(next, 269u);
}

TEST_F(SettingScreenTest, VisibleSetAfterBuild) {
    for (lv_obj_t* p : panels()) {
        // The build leaves two detail panels visible at once, which is why the stacking order is
        // checked below.
        bool shown = p == ui->setting_reset_cont || p == ui->setting_cloud_cont;
        EXPECT_EQ(lv_obj_has_flag(p, LV_OBJ_FLAG_HIDDEN), !shown) << lv_obj_get_index(p);
    }
    EXPECT_FALSE(lv_obj_has_flag(ui->setting_main_cont, LV_OBJ_FLAG_HIDDEN));
    // The cloud panel, created last, covers the reset panel; its code and bound views overlap.
    EXPECT_GT(lv_obj_get_index(ui->setting_cloud_cont), lv_obj_get_index(ui->setting_reset_cont));
    // The point is hit-tested rather than judged by flags, since both visible panels could claim
    // it.
    lv_obj_t* hit = touched(1400, 900);
    EXPECT_EQ(lv_obj_get_screen(hit), ui->setting_scr);
    bool in_cloud = false;
    // The hit may be a child deep inside the panel, so the walk climbs through the parents until
    // it has passed the screen, whose parent is null.
    for (lv_obj_t* o = hit; o; o = lv_obj_get_parent(o))
        in_cloud |= o == ui->setting_cloud_cont;
    EXPECT_TRUE(in_cloud);
    EXPECT_TRUE(lv_obj_has_flag(ui->setting_cloud_offline_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(ui->setting_cloud_code_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(ui->setting_cloud_bound_cont, LV_OBJ_FLAG_HIDDEN));
    // Reset: progress view shown (done icon hidden), confirmation hidden.
    EXPECT_FALSE(lv_obj_has_flag(ui->setting_reset_progress_cont, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(ui->setting_reset_done_img, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(ui->setting_reset_confirm_cont, LV_OBJ_FLAG_HIDDEN));
    // The question mark is the full-width character, not the ASCII one. The comparison is by
    // bytes, so typing a plain "?" in either place breaks it.
    EXPECT_STREQ(lv_label_get_text(ui->setting_reset_question_label), "Are you sure to reset？");
    for (lv_obj_t* sw : {ui->setting_fan_auto_sw, ui->setting_tbar_step2_sw,
                         ui->setting_tbar_step4_sw, ui->setting_dhcp_sw, ui->setting_time_auto_sw})
        EXPECT_FALSE(lv_obj_has_state(sw, LV_STATE_CHECKED));
    // The top byte of a pixel is its alpha; 0 means that nothing opaque is drawn at this point.
    EXPECT_EQ(hx.pixel(300, 200) >> 24, 0u) << "upper half shows the video";
}

TEST_F(SettingScreenTest, MenuScrollsAndFocusingResetBringsItIntoView) {
    lv_obj_t* menu = ui->setting_main_cont;
    EXPECT_EQ(lv_obj_get_scrollbar_mode(menu), LV_SCROLLBAR_MODE_ON);
    // The distance still to scroll is the content height less the visible height: 1829 - 536 =
    // 1293 pixels. It holds only while the menu stands at the top.
    EXPECT_EQ(lv_obj_get_scroll_bottom(menu), 1829 - (540 - 4));
    // The two items differ by three pixels in x. Lining them up would be a change of the layout,
    // not a tidy-up.
    EXPECT_EQ(lv_obj_get_x(ui->setting_reset_item_btn), 47);
    EXPECT_EQ(lv_obj_get_x(ui->setting_update_item_btn), 44);
    EXPECT_EQ(
        rgb(lv_color_to32(lv_obj_get_style_bg_color(ui->setting_language_item_btn, LV_PART_MAIN))),
        0x292929u);
    EXPECT_EQ(rgb(lv_color_to32(lv_obj_get_style_bg_color(ui->setting_ip_item_btn, LV_PART_MAIN))),
              0x232323u);
    // Scrolling moves the children and not the menu itself, so this one reading serves both before
    // and after the focus change.
    lv_area_t m = area(menu);
    EXPECT_GT(area(ui->setting_reset_item_btn).y1, m.y2) << "below the fold before";

    lv_group_focus_obj(ui->setting_reset_item_btn);
    hx.run(50);
    // Read again, because the focus change has scrolled the item to new screen coordinates.
    lv_area_t r = area(ui->setting_reset_item_btn);
    EXPECT_GE(r.y1, m.y1);
    EXPECT_LE(r.y2, m.y2) << "fully in view";
}

TEST_F(SettingScreenTest, LanguageAndVersionPanels) {
    EXPECT_EQ(lv_obj_get_y(ui->setting_english_btn), 170);
    EXPECT_EQ(lv_obj_get_y(ui->setting_chinese_btn), 350);
    // The sibling order is the reverse of the order on screen: the Chinese button lies 180 pixels
    // lower but has the smaller index.
    EXPECT_LT(lv_obj_get_index(ui->setting_chinese_btn), lv_obj_get_index(ui->setting_english_btn));
    EXPECT_STREQ(lv_label_get_text(ui->setting_chinese_btn_label), "  简体中文");
    // The image source is a descriptor in memory, so comparing addresses is enough to tell which
    // picture is set.
    EXPECT_EQ(lv_img_get_src(ui->setting_english_radio_img), &img_radio_on);
    EXPECT_EQ(lv_obj_get_y(ui->setting_language_title_label), 23);
    EXPECT_EQ(lv_obj_get_height(ui->setting_app_value_label), 36);
    EXPECT_EQ(lv_obj_get_height(ui->setting_mcu_value_label), 40);
}

TEST_F(SettingScreenTest, LongPressOnTheHiddenUsbButton) {
    only(ui->setting_version_cont);
    lv_obj_t* b = ui->setting_usb_update_btn;
    // Opacity 0 leaves the button undrawn, yet it must still take the touch checked below;
    // invisible is not the same as hidden, which would stop hits.
    EXPECT_EQ(lv_obj_get_style_bg_opa(b, LV_PART_MAIN), 0);
    lv_area_t a = area(b);
    lv_coord_t x = (lv_coord_t)(a.x1 + 450), y = (lv_coord_t)((a.y1 + a.y2) / 2);
    EXPECT_EQ(touched(x, y), b) << "over the APP row";
    log.watch(b, "usb");
    // Held 1500 ms as the pointer reads it: a click, no long press.
    auto hold = [&](uint32_t ms) {
        // Each call judges only its own events. Without this, the second hold would also see what
        // the first one logged.
        log.clear();
        hx.press(x, y);
        // LVGL times the hold from the read that first sees the press, not from the call to
        // press(). Without this extra period the measured hold could be shorter than ms.
        hx.run(LV_INDEV_DEF_READ_PERIOD);  // the first read sees the press
        hx.run(ms);
        hx.release();
        hx.run(100);
        return std::find(log.lines().begin(), log.lines().end(), "usb:LONG_PRESSED") !=
               log.lines().end();
    };
    // The two holds bracket the long-press time: 1500 ms must stay below it and 2000 ms must reach
    // it.
    EXPECT_FALSE(hold(1500));
    EXPECT_TRUE(hold(2000)) << testing::PrintToString(log.lines());
}

TEST_F(SettingScreenTest, TbarSeparatorsAreClippedToTheirBox) {
    only(ui->setting_tbar_cont);
    for (lv_obj_t* line :
         {ui->setting_tbar_line_1, ui->setting_tbar_line_2, ui->setting_tbar_line_3}) {
        lv_area_t a = area(line);
        EXPECT_EQ(lv_area_get_width(&a), 850);
        // Drawn inside the box, nothing beyond it though the points reach x 872.
        bool inside = false, beyond = false;
        // The scan takes in three rows above and below the box, and one matching pixel is enough
        // to set a flag. A box 850 wide ends at x1 + 849, so the inner loop looks at x1 + 853 to
        // x1 + 872.
        for (lv_coord_t y = (lv_coord_t)(a.y1 - 3); y <= a.y2 + 3; ++y) {
            inside |= rgb(hx.pixel((lv_coord_t)(a.x1 + 800), y)) == 0x757575;
            for (lv_coord_t x = (lv_coord_t)(a.x2 + 4); x <= a.x1 + 872; ++x)
                beyond |= rgb(hx.pixel(x, y)) == 0x757575;
        }
        EXPECT_TRUE(inside);
        EXPECT_FALSE(beyond);
    }
}

TEST_F(SettingScreenTest, ResetArcShowsTwentyPercentAndIgnoresADrag) {
    only(ui->setting_reset_cont);
    lv_obj_t* arc = ui->setting_reset_arc;
    EXPECT_EQ(lv_arc_get_value(arc), 20);
    // Two separate ways in are closed: a pointer press needs the clickable flag, and the encoder
    // reaches only members of a group.
    EXPECT_FALSE(lv_obj_has_flag(arc, LV_OBJ_FLAG_CLICKABLE));
    EXPECT_EQ(lv_obj_get_group(arc), nullptr);
    lv_area_t a = area(arc);
    // Samples are taken on a circle of radius 65 around the centre of the arc's box, which runs
    // through the drawn ring.
    double cx = (a.x1 + a.x2) / 2.0, cy = (a.y1 + a.y2) / 2.0, r = 75 - 10;
    // Sine gives x and the negated cosine gives y, because y grows downwards: 0 degrees is (cx, cy
    // - 65) and 90 degrees is (cx + 65, cy).
    auto at = [&](double deg) {  // clockwise from 12 o'clock
        double rad = deg * M_PI / 180.0;
        return rgb(hx.pixel((lv_coord_t)std::lround(cx + r * std::sin(rad)),
                            (lv_coord_t)std::lround(cy - r * std::cos(rad))));
    };
    // Twenty percent of 360 degrees is 72, so these three angles lie in the filled part, and those
    // of the next loop lie past its end.
    for (double deg : {5.0, 36.0, 67.0})
        EXPECT_EQ(at(deg), 0x32FF00u) << deg;
    for (double deg : {90.0, 108.0, 180.0, 300.0, 340.0})  // beyond the round caps
        EXPECT_EQ(at(deg), 0x95979Eu) << deg;

    // A drag along the ring changes nothing.
    hx.press((lv_coord_t)cx, (lv_coord_t)(cy - r));
    hx.run(60);
    // Ends opposite the start. An arc that followed the pointer would be far from 20 by then.
    for (double deg = 0; deg <= 180; deg += 30) {
        double rad = deg * M_PI / 180.0;
        hx.move_to((lv_coord_t)(cx + r * std::sin(rad)), (lv_coord_t)(cy - r * std::cos(rad)));
        hx.run(50);
    }
    hx.release();
    hx.run(100);
    EXPECT_EQ(lv_arc_get_value(arc), 20);
    // The encoder never reaches it either.
    for (int i = 0; i < 60; ++i) {
        // Many single steps, with the focus checked after each, so that even a brief stop on the
        // arc would be noticed.
        hx.turn(1);
        hx.run(60);
        EXPECT_NE(lv_group_get_focused(hx.group()), arc);
    }
    EXPECT_EQ(lv_arc_get_value(arc), 20);
}

TEST_F(SettingScreenTest, IpPanelScrollsWithoutABarAndItsIrregularPlaces) {
    only(ui->setting_ip_cont);
    lv_obj_t* ip = ui->setting_ip_cont;
    EXPECT_EQ(lv_obj_get_scrollbar_mode(ip), LV_SCROLLBAR_MODE_OFF);
    EXPECT_EQ(lv_obj_get_scroll_bottom(ip), 980 - (540 - 4));
    // The fourth gateway box lies one pixel lower than the third, and the second dots of the three
    // rows differ by one pixel each. These are the expected places, not rounding.
    EXPECT_EQ(lv_obj_get_y(ui->setting_gw_4_btn), 491);
    EXPECT_EQ(lv_obj_get_y(ui->setting_gw_3_btn), 490);
    EXPECT_EQ(lv_obj_get_x(ui->setting_ip_dot_2_img), 572);
    EXPECT_EQ(lv_obj_get_x(ui->setting_gw_dot_2_img), 571);
    EXPECT_EQ(lv_obj_get_x(ui->setting_mask_dot_2_img), 570);
    EXPECT_STREQ(lv_label_get_text(ui->setting_mask_4_btn_label), "255");
    // The bounded call stops at the end of the content, so -1000 moves only the 980 - 536 = 444
    // pixels that remain, and without animation the move is immediate.
    lv_obj_scroll_by_bounded(ip, 0, -1000, LV_ANIM_OFF);
    hx.run(20);
    lv_area_t save = area(ui->setting_ip_save_btn);
    EXPECT_LE(save.y2, 1080) << "Save reached by scrolling";
}

// Decodes the QR code as drawn, cropped and padded with white (zbarimg wants a quiet zone).
std::string decode_qr(lvgl_testkit::Harness& hx, const lv_area_t& a) {
    // Adds 40 pixels on each side: a code 100 pixels wide gives a picture 180 wide, with its first
    // pixel at (40, 40).
    const int pad = 40, w = lv_area_get_width(&a) + 2 * pad, h = lv_area_get_height(&a) + 2 * pad;
    std::vector<uint32_t> px((size_t)w * h, 0xFFFFFFFFu);
    for (int y = 0; y < lv_area_get_height(&a); ++y)
        for (int x = 0; x < lv_area_get_width(&a); ++x)
            px[(size_t)(y + pad) * w + x + pad] =
                hx.pixel((lv_coord_t)(a.x1 + x), (lv_coord_t)(a.y1 + y));
    testing_support::TempDir dir;
    std::string png = dir.path() + "/qr.png";
    // The texts in angle brackets can equal no expected address, so a failed step appears by name
    // in the caller's failure message.
    if (!lvgl_testkit::write_png(png, px.data(), w, h, w)) return "<no png>";
    std::string cmd = "zbarimg -q --raw " + png + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "<no zbarimg>";
    char buf[256] = {0};
    // Keeps at most 255 bytes; a longer text would arrive cut.
    size_t n = fread(buf, 1, sizeof(buf) - 1, p);
    pclose(p);
    std::string got(buf, n);
    // The tool ends its output with a line break, which would spoil the exact comparison. If it
    // finds no code, the result is an empty string.
    while (!got.empty() && (got.back() == '\n' || got.back() == '\r'))
        got.pop_back();
    return got;
}

TEST_F(SettingScreenTest, QrCodeCarriesThePlaceholderThenTheNewAddress) {
    // A machine without the decoder skips the test instead of failing it.
    if (system("command -v zbarimg > /dev/null 2>&1") != 0) GTEST_SKIP() << "zbarimg missing";
    only(ui->setting_ip_cont);
    lv_area_t a = area(ui->setting_ip_qrcode);
    EXPECT_EQ(lv_area_get_width(&a), 100);
    std::string first = decode_qr(hx, a);
    EXPECT_EQ(first.size(), 20u);
    EXPECT_EQ(first.rfind("http://", 0), 0u) << first;
    const std::string next = "http://10.1.2.3";
    // Asserted, because after a refused update the picture would not carry the new address and the
    // decoding below would mislead.
    ASSERT_EQ(lv_qrcode_update(ui->setting_ip_qrcode, next.data(), (uint32_t)next.size()),
              LV_RES_OK);
    hx.run(20);
    EXPECT_EQ(decode_qr(hx, a), next);
}

TEST_F(SettingScreenTest, TimePanelTextsAndColumns) {
    EXPECT_STREQ(lv_label_get_text(ui->setting_time_zone_btn_label), "   Time Zone Select ");
    EXPECT_STREQ(lv_label_get_text(ui->setting_time_auto_btn_label), "    Auto");
    // One entry per column in the order month, day, hour, minute, the same order as the three
    // widget arrays below. The rows are uneven on purpose of the check: each column has its own y.
    const lv_coord_t col_y[] = {657, 656, 650, 655}, box_y[] = {738, 736, 740, 738},
                     unit_y[] = {827, 823, 821, 819};
    lv_obj_t* const cols[] = {ui->setting_month_col_btn, ui->setting_day_col_btn,
                              ui->setting_hour_col_btn, ui->setting_minute_col_btn};
    lv_obj_t* const boxes[] = {ui->setting_month_btn, ui->setting_day_btn, ui->setting_hour_btn,
                               ui->setting_minute_btn};
    lv_obj_t* const units[] = {ui->setting_month_unit_label, ui->setting_day_unit_label,
                               ui->setting_hour_unit_label, ui->setting_minute_unit_label};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lv_obj_get_y(cols[i]), col_y[i]) << i;
        EXPECT_EQ(lv_obj_get_y(boxes[i]), box_y[i]) << i;
        EXPECT_EQ(lv_obj_get_y(units[i]), unit_y[i]) << i;
        // A later sibling is drawn on top, so the value box must come after its column or the
        // column would cover it.
        EXPECT_GT(lv_obj_get_index(boxes[i]), lv_obj_get_index(cols[i]));
    }
    lv_obj_t* t = ui->setting_time_cont;
    EXPECT_EQ(lv_obj_get_scrollbar_mode(t), LV_SCROLLBAR_MODE_ON);
    EXPECT_EQ(lv_obj_get_scroll_bottom(t), 987 - (540 - 4));
    EXPECT_STREQ(lv_label_get_text(ui->setting_time_zone_label), "UTC");
}

}  // namespace
