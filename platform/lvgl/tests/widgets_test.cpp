// Tab view with its button matrix, text area, QR code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/lvgl/testkit/lvgl_testkit.h"
#include "platform/testing/sandbox.h"

namespace {

// Each test gets a fresh fixture, so widgets, styles and groups are set up anew on an 800 x 480
// display.
class LvWidgets : public ::testing::Test {
  protected:
    lvgl_testkit::Harness hx{800, 480};
    // Must stay below hx: members are initialised in the order they are declared, and there is an
    // active screen to ask for once the harness has been built.
    lv_obj_t* scr = lv_scr_act();
};

// With no item style of the screen's own, the tab bar's background shows behind every tab
// button, and only the active one is marked (a free button matrix keeps its grey items).
TEST_F(LvWidgets, TabButtonsShowTheBarThroughByTheme) {
    lv_obj_t* tv = lv_tabview_create(scr, LV_DIR_TOP, 100);
    lv_obj_set_size(tv, 600, 100);
    // Two tabs share 600 px, 300 each, so x = 150 and x = 450 are the middles of the active first
    // tab and the inactive second one.
    lv_tabview_add_tab(tv, "A");
    lv_tabview_add_tab(tv, "B");
    lv_obj_t* btns = lv_tabview_get_tab_btns(tv);
    lv_obj_set_style_bg_color(btns, lv_color_hex(0x292929), LV_PART_MAIN);
    lv_obj_set_style_bg_opa(btns, 255, LV_PART_MAIN);
    lv_obj_set_style_text_opa(btns, 0, LV_PART_ITEMS);  // letters out of the way
    lv_obj_t* free_matrix = lv_btnmatrix_create(scr);
    // Static because the button matrix keeps the pointer to the map instead of copying it; the
    // empty string ends the map.
    static const char* map[] = {"X", ""};
    lv_btnmatrix_set_map(free_matrix, map);
    lv_obj_set_pos(free_matrix, 0, 300);
    lv_obj_set_size(free_matrix, 200, 100);
    hx.run(20);
    EXPECT_EQ(hx.pixel(450, 20), 0xFF292929u) << "inactive tab: the bar";
    EXPECT_EQ(hx.pixel(150, 20), 0xFF292929u) << "active tab: the bar above its border";
    EXPECT_EQ(hx.pixel(150, 98), 0xFF2195F6u) << "active tab: blue bottom border";
    EXPECT_EQ(hx.pixel(100, 350), 0xFFE0E0E0u) << "free matrix item";
}

TEST_F(LvWidgets, TabViewButtonsShareTheBarAndMarkTheActiveTab) {
    // Bar and view are both 140 px high, which leaves the pages a height of 0. Three tabs in 600
    // px are 200 wide each, centred at x = 100, 300 and 500.
    lv_obj_t* tv = lv_tabview_create(scr, LV_DIR_TOP, 140);
    lv_obj_set_size(tv, 600, 140);
    lv_obj_t* p1 = lv_tabview_add_tab(tv, "Language");
    lv_obj_t* p2 = lv_tabview_add_tab(tv, "Version");
    lv_obj_t* p3 = lv_tabview_add_tab(tv, "Cloud");
    ASSERT_NE(p1, nullptr);
    lv_obj_t* btns = lv_tabview_get_tab_btns(tv);
    ASSERT_TRUE(lv_obj_check_type(btns, &lv_btnmatrix_class));
    lv_obj_update_layout(scr);
    EXPECT_EQ(lv_obj_get_height(btns), 140);
    EXPECT_EQ(lv_obj_get_width(btns), 600);
    EXPECT_EQ(lv_obj_get_height(lv_tabview_get_content(tv)), 0);  // nothing left for the pages
    EXPECT_EQ(lv_obj_get_parent(p3), lv_tabview_get_content(tv));
    EXPECT_TRUE(lv_btnmatrix_has_btn_ctrl(btns, 0, LV_BTNMATRIX_CTRL_CHECKED));

    // Static because the object keeps a pointer to the style, which therefore has to outlive this
    // call.
    static lv_style_t checked_item;
    lv_style_init(&checked_item);
    lv_style_set_bg_color(&checked_item, lv_color_hex(0x2FDA64));
    // A selector that names the checked state beats the stateless colour on the next line, even
    // though that one is a local style. This style sets no opacity, so the checked item takes the
    // stateless 255 as well.
    lv_obj_add_style(btns, &checked_item, LV_PART_ITEMS | LV_STATE_CHECKED);
    lv_obj_set_style_bg_color(btns, lv_color_hex(0x3F3F3F), LV_PART_ITEMS);
    lv_obj_set_style_bg_opa(btns, 255, LV_PART_ITEMS);  // tab items have no background by theme

    lv_tabview_set_act(tv, 1, LV_ANIM_OFF);
    EXPECT_EQ(lv_tabview_get_tab_act(tv), 1);
    EXPECT_FALSE(lv_btnmatrix_has_btn_ctrl(btns, 0, LV_BTNMATRIX_CTRL_CHECKED));
    EXPECT_TRUE(lv_btnmatrix_has_btn_ctrl(btns, 1, LV_BTNMATRIX_CTRL_CHECKED));
    hx.run(20);
    EXPECT_EQ(hx.pixel(300, 70), 0xFF2FDA64u);  // the middle item, checked
    EXPECT_EQ(hx.pixel(100, 70), 0xFF3F3F3Fu);
    EXPECT_EQ(hx.pixel(500, 70), 0xFF3F3F3Fu);

    lv_tabview_rename_tab(tv, 2, "云");
    EXPECT_STREQ(lv_btnmatrix_get_btn_text(btns, 2), "云");
    EXPECT_TRUE(lv_btnmatrix_has_btn_ctrl(btns, 1, LV_BTNMATRIX_CTRL_CHECKED));

    // A touch on the first item selects that tab.
    hx.tap(100, 70);
    EXPECT_EQ(lv_tabview_get_tab_act(tv), 0);
    hx.run(20);
    EXPECT_EQ(hx.pixel(100, 70), 0xFF2FDA64u);
    (void)p2;
}

TEST_F(LvWidgets, TextAreaFiltersCharacters) {
    lv_obj_t* ta = lv_textarea_create(scr);
    lv_textarea_set_one_line(ta, true);
    lv_textarea_set_accepted_chars(ta, "0123456789.");
    lv_textarea_set_max_length(ta, 5);
    // The cases build on one another: want is the whole text after c was offered, so a refused
    // character repeats the text of the row before. The limit of 5 is reached with "1.990", and
    // the next digit is refused although it is an accepted character.
    struct Case {
        const char* name;
        uint32_t c;
        const char* want;
    } cases[] = {
        {"digit", '1', "1"},           {"dot", '.', "1."},
        {"letter refused", 'a', "1."}, {"space refused", ' ', "1."},
        {"digit", '9', "1.9"},         {"digit", '9', "1.99"},
        {"fifth", '0', "1.990"},       {"past the maximum", '1', "1.990"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv_textarea_add_char(ta, c.c);
        EXPECT_STREQ(lv_textarea_get_text(ta), c.want);
    }
    lv_textarea_del_char(ta);
    EXPECT_STREQ(lv_textarea_get_text(ta), "1.99");
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 4u);
    // The letters are dropped without counting towards the limit of 5, so 12345 fills it and 678
    // is refused.
    lv_textarea_set_text(ta, "12ab345678");  // the program's text passes the same filters
    EXPECT_STREQ(lv_textarea_get_text(ta), "12345");
}

TEST_F(LvWidgets, TextAreaLabelFollowsPaddingOfTheFocusedState) {
    lv_obj_t* ta = lv_textarea_create(scr);
    lv_textarea_set_one_line(ta, true);
    lv_obj_set_pos(ta, 0, 0);
    lv_obj_set_size(ta, 400, 80);
    lv_obj_set_style_pad_left(ta, 4, LV_PART_MAIN);
    lv_obj_set_style_pad_right(ta, 80, LV_PART_MAIN);
    lv_obj_set_style_pad_right(ta, 4, LV_PART_MAIN | LV_STATE_FOCUSED);
    // Without a border the label's right edge depends on the padding alone.
    lv_obj_set_style_border_width(ta, 0, LV_PART_MAIN);
    lv_obj_t* label = lv_textarea_get_label(ta);
    struct Step {
        const char* name;
        bool focused;
        // Right edges are inclusive in LVGL, hence the - 1: with 80 px of padding the label ends
        // at 319, with 4 px at 395.
        lv_coord_t label_right;
    } steps[] = {{"as built", false, 400 - 80 - 1},
                 {"focused", true, 400 - 4 - 1},
                 {"focus left", false, 400 - 80 - 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.focused)
            lv_obj_add_state(ta, LV_STATE_FOCUSED);
        else
            lv_obj_clear_state(ta, LV_STATE_FOCUSED);
        // Coordinates are refreshed by a layout pass, not by the state change itself.
        lv_obj_update_layout(scr);
        lv_area_t a;
        lv_obj_get_coords(label, &a);
        EXPECT_EQ(a.x2, s.label_right);
    }
}

TEST_F(LvWidgets, TextAreaTouchPlacesTheCursor) {
    lv_font_t* font =
        lv_ft_font_create("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 20, 0, 0);
    ASSERT_NE(font, nullptr);
    lv_obj_t* ta = lv_textarea_create(scr);
    lv_obj_set_pos(ta, 0, 0);
    lv_obj_set_size(ta, 400, 40);
    lv_obj_set_style_text_font(ta, font, 0);
    lv_textarea_set_one_line(ta, true);
    lv_textarea_set_text(ta, "0123456789");
    lv_textarea_set_cursor_click_pos(ta, true);
    lv_obj_update_layout(scr);
    lv_font_glyph_dsc_t g;
    ASSERT_TRUE(lv_font_get_glyph_dsc(font, &g, '0', 0));
    // The font is monospaced, so four advances of "0" skip the digits 0 to 3 and two more pixels
    // land in "4"; the cursor goes before the touched character, at index 4.
    hx.tap((lv_coord_t)(g.adv_w * 4 + 2), 10);  // on the left half of "4"
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 4u);
    // The style still points to the font, so the text area has to go before the font is destroyed.
    lv_obj_del(ta);
    lv_ft_font_destroy(font);
}

// An LVGL callback is a plain function without captures, so the count lives outside the test,
// which resets it at its start.
int g_ready_events = 0;
void count_ready(lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_READY) ++g_ready_events;
}

TEST_F(LvWidgets, TextAreaPasswordModeKeysAndReady) {
    g_ready_events = 0;
    lv_obj_t* ta = lv_textarea_create(scr);
    lv_obj_add_event_cb(ta, count_ready, LV_EVENT_ALL, nullptr);
    lv_textarea_set_one_line(ta, true);
    lv_textarea_set_password_bullet(ta, "*");
    lv_textarea_set_password_mode(ta, true);
    lv_textarea_set_placeholder_text(ta, "Password");
    lv_textarea_add_text(ta, "abc");
    EXPECT_STREQ(lv_textarea_get_text(ta), "abc");
    EXPECT_STREQ(lv_label_get_text(lv_textarea_get_label(ta)), "***");
    // From "abc" with the cursor at the end: left puts it before c, backspace removes b, x goes in
    // between to give "axc", and enter in one-line mode sends READY instead of adding a line.
    uint32_t keys[] = {LV_KEY_LEFT, LV_KEY_BACKSPACE, 'x', LV_KEY_ENTER};
    for (uint32_t k : keys)
        lv_event_send(ta, LV_EVENT_KEY, &k);
    EXPECT_STREQ(lv_textarea_get_text(ta), "axc");
    EXPECT_EQ(g_ready_events, 1);
    lv_textarea_set_password_mode(ta, false);
    EXPECT_STREQ(lv_label_get_text(lv_textarea_get_label(ta)), "axc");
    EXPECT_STREQ(lv_textarea_get_placeholder_text(ta), "Password");
    // Nothing here adds the text area to a group: it joins the default group on creation, which
    // has to be the harness's.
    EXPECT_EQ(lv_obj_get_group(ta), hx.group());
}

// Names a key that could not be pressed and lets the test go on, so the resulting text is still
// compared.
void press(lv_obj_t* kb, const char* key) {
    EXPECT_TRUE(lvgl_testkit::keyboard_key_press(kb, key)) << key;
}

std::vector<std::string> g_kb_events;
// Registered for all events, so it drops what is not READY or CANCEL. The user data is the
// widget's name, which gives entries such as "kb:READY"; one shared list keeps the order across
// both widgets.
void note_kb_event(lv_event_t* e) {
    const lv_event_code_t code = lv_event_get_code(e);
    if (code != LV_EVENT_READY && code != LV_EVENT_CANCEL) return;
    g_kb_events.push_back(std::string(static_cast<const char*>(lv_event_get_user_data(e))) +
                          (code == LV_EVENT_READY ? ":READY" : ":CANCEL"));
}

TEST_F(LvWidgets, KeyboardTypesIntoItsTextAreaAndSendsReadyAndCancel) {
    g_kb_events.clear();
    lv_obj_t* ta = lv_textarea_create(scr);
    lv_obj_t* kb = lv_keyboard_create(scr);
    lv_obj_update_layout(scr);
    EXPECT_EQ(lv_obj_get_width(kb), lv_obj_get_content_width(scr));
    EXPECT_EQ(lv_obj_get_height(kb), lv_obj_get_content_height(scr) / 2);
    EXPECT_EQ(lv_obj_get_y(kb) + lv_obj_get_height(kb), lv_obj_get_content_height(scr))
        << "at the bottom of its parent";
    // The theme styles its keys as any button matrix's items.
    EXPECT_EQ(lv_obj_get_style_bg_color(kb, LV_PART_ITEMS).full & 0xFFFFFF, 0xE0E0E0u);
    EXPECT_EQ(lv_obj_get_style_bg_opa(kb, LV_PART_ITEMS), LV_OPA_COVER);
    lv_obj_add_event_cb(kb, note_kb_event, LV_EVENT_ALL, const_cast<char*>("kb"));
    lv_obj_add_event_cb(ta, note_kb_event, LV_EVENT_ALL, const_cast<char*>("ta"));

    press(kb, "a");  // no text area bound: nothing typed anywhere
    EXPECT_STREQ(lv_textarea_get_text(ta), "");
    EXPECT_EQ(lv_keyboard_get_textarea(kb), nullptr);

    lv_keyboard_set_textarea(kb, ta);
    EXPECT_EQ(lv_keyboard_get_textarea(kb), ta);
    // Step by step: a, ab, back to a, ac, cursor moved before c, a1c, and the space gives "a1 c".
    for (const char* key : {"a", "b", LV_SYMBOL_BACKSPACE, "c", LV_SYMBOL_LEFT, "1", " "})
        press(kb, key);
    EXPECT_STREQ(lv_textarea_get_text(ta), "a1 c");
    EXPECT_TRUE(g_kb_events.empty());

    // Both keys report to the keyboard first and then to its text area, which gives the four
    // entries in this order.
    press(kb, LV_SYMBOL_OK);
    press(kb, LV_SYMBOL_KEYBOARD);
    EXPECT_EQ(g_kb_events,
              (std::vector<std::string>{"kb:READY", "ta:READY", "kb:CANCEL", "ta:CANCEL"}));

    lv_keyboard_set_textarea(kb, kb);  // not a text area: refused
    EXPECT_EQ(lv_keyboard_get_textarea(kb), ta);
    lv_obj_del(kb);
    lv_obj_del(ta);
}

TEST_F(LvWidgets, QrCodeDecodesBackToItsText) {
    if (system("command -v zbarimg > /dev/null 2>&1") != 0) GTEST_SKIP() << "zbarimg missing";
    // Version 1 at level L holds 17 bytes, so these 22 need version 2.
    const std::string text = "https://example.com/ab";  // 22 characters
    lv_obj_set_style_bg_color(scr, lv_color_white(), 0);
    lv_obj_set_style_bg_opa(scr, LV_OPA_COVER, 0);
    lv_obj_t* qr = lv_qrcode_create(scr, 200, lv_color_black(), lv_color_white());
    lv_obj_set_pos(qr, 40, 40);
    ASSERT_EQ(lv_qrcode_update(qr, text.data(), (uint32_t)text.size()), LV_RES_OK);
    hx.run(20);
    // Version 2 (25 modules) at level L with four light modules around it (33 in all), scaled by
    // 6 and centred in 200 px: the code starts 25 px in.
    EXPECT_EQ(hx.pixel(40 + 24, 40 + 24), 0xFFFFFFFFu);  // the margin
    // 33 modules at 6 px make 198, which leaves 1 px on either side of the 200; 4 light modules
    // add 24. Pixel 24 is therefore the last of the margin and 25 the first dark one.
    EXPECT_EQ(hx.pixel(40 + 25, 40 + 25), 0xFF000000u);  // top-left finder
    EXPECT_EQ(hx.pixel(40 + 26, 40 + 26), 0xFF000000u);
    // The finder is 7 modules wide, so its light neighbour column starts at 25 + 42, and 3 more
    // pixels reach the middle of that module; y = 28 is 3 px into the first module row.
    EXPECT_EQ(hx.pixel(40 + 25 + 7 * 6 + 3, 40 + 28), 0xFFFFFFFFu);  // the light column after it
    testing_support::TempDir dir;
    std::string png = dir.path() + "/qr.png";
    ASSERT_TRUE(hx.save_png(png));
    std::string cmd = "zbarimg -q --raw " + png + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256] = {0};
    size_t n = fread(buf, 1, sizeof(buf) - 1, p);
    pclose(p);
    std::string got(buf, n);
    // The decoder ends its output with a line break that is not part of the code's text.
    while (!got.empty() && (got.back() == '\n' || got.back() == '\r'))
        got.pop_back();
    EXPECT_EQ(got, text);
    // A code with more modules than pixels is refused and leaves a blank light square.
    lv_obj_t* tiny = lv_qrcode_create(scr, 20, lv_color_black(), lv_color_white());
    lv_obj_set_pos(tiny, 300, 300);
    // 25 modules do not fit into 20 px even at one pixel each.
    EXPECT_EQ(lv_qrcode_update(tiny, text.data(), (uint32_t)text.size()), LV_RES_INV);
    hx.run(20);
    for (int y = 300; y < 320; y += 3)
        for (int x = 300; x < 320; x += 3)
            EXPECT_EQ(hx.pixel((lv_coord_t)x, (lv_coord_t)y), 0xFFFFFFFFu);
}

}  // namespace
