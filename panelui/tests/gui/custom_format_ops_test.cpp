// The custom format page's operations that no widget or key reaches yet, against a fake mixer
// peer: the CUSTOM key LEDs, the mode, the Enable switch and the output switch's wrappers, the
// field chosen by button, the reload of the stored values, and ending and clearing the typing.
#include <string>
#include <vector>

#include "panelui/devices/key_leds.h"
#include "panelui/engine/board_status.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/page_custom_format.h"
#include "panelui/tests/support/page_peers_fixture.h"
#include "panelui/video/edid.h"
#include "panelui/video/video_format.h"

namespace {

// Each test calls the page's functions directly and reads the outcome from two sides: the state
// and output getters, and the widgets a user would see. Tests that need the screen go through
// open(), which shows the opener before the page. Typing goes through type(), which sends click
// events to a field's button and then to the keypad, so it runs the page's own callbacks. The key
// LED table outlives a single test, so the fixture resets it before and after each one.
constexpr int kCustomKeys[] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

class CustomFormatOps : public PagePeersTest {
  protected:
    CustomFormatOps() { key_led_table_reset(); }
    ~CustomFormatOps() override { key_led_table_reset(); }
    // Mode 1 opens from the output screen, other modes from the input screen. The short run lets
    // the screen load finish before the check. A failed ASSERT leaves this helper, not the calling
    // test.
    void open(int mode) {
        show(mode == 1 ? ui->output_scr : ui->input_scr);
        page_custom_format_open(mode);
        hx.run(20);
        ASSERT_EQ(lv_scr_act(), ui->custom_format_scr);
    }
    lv_obj_t* key(char c) {
        lv_obj_t* digits[10] = {ui->custom_format_key_0_btn, ui->custom_format_key_1_btn,
                                ui->custom_format_key_2_btn, ui->custom_format_key_3_btn,
                                ui->custom_format_key_4_btn, ui->custom_format_key_5_btn,
                                ui->custom_format_key_6_btn, ui->custom_format_key_7_btn,
                                ui->custom_format_key_8_btn, ui->custom_format_key_9_btn};
        if (c == 'D') return ui->custom_format_del_btn;
        if (c == 'E') return ui->custom_format_enter_btn;
        // The character must be '0' to '9' here; another one would index outside the ten buttons.
        return digits[c - '0'];
    }
    void click(lv_obj_t* o) { lv_event_send(o, LV_EVENT_CLICKED, nullptr); }
    // Chooses field 0-2 by its button, then presses the keys ("D" DEL, "E" Enter).
    void type(int field, const std::string& keys) {
        lv_obj_t* fields[3] = {ui->custom_format_width_btn, ui->custom_format_height_btn,
                               ui->custom_format_frequency_btn};
        click(fields[field]);
        for (char c : keys)
            click(key(c));
    }
    std::string entry() { return lv_textarea_get_text(ui->custom_format_value_ta); }
    std::string message() { return lv_label_get_text(ui->custom_format_range_label); }
    uint32_t message_colour() {
        // The mask drops the top byte of the colour word, so the result compares with a plain
        // 0xRRGGBB value.
        return lv_obj_get_style_text_color(ui->custom_format_range_label, LV_PART_MAIN).full &
               0xFFFFFF;
    }
};

TEST_F(CustomFormatOps, KeyLedsOnAndOff) {
    page_custom_format_key_leds(1);
    for (int key : kCustomKeys)
        EXPECT_EQ(key_led_colour_get(key), kLedWhite) << key;
    page_custom_format_key_leds(0);
    for (int key : kCustomKeys)
        EXPECT_EQ(key_led_colour_get(key), kLedOff) << key;
}

TEST_F(CustomFormatOps, ModeModuloTwoWithoutLoading) {
    show(ui->output_scr);
    // The -1 case matters because C++ gives -1 % 2 == -1, while the mode must come out as 1.
    const int cases[][2] = {{3, 1}, {-1, 1}, {2, 0}, {0, 0}, {1, 1}};
    for (const auto& c : cases) {
        page_custom_format_mode_set(c[0]);
        EXPECT_EQ(page_custom_format_mode_get(), c[1]) << c[0];
    }
    EXPECT_EQ(lv_scr_act(), ui->output_scr);
}

// The wrappers switch the output and redraw the switch; the switch setter alone sends nothing.
TEST_F(CustomFormatOps, OutputSwitchWrappers) {
    // Starts on a table format, so that enabling the custom one is a real change.
    output_format_set(10);
    open(1);
    page_custom_format_custom_enable(1);
    EXPECT_EQ(page_custom_format_custom_is_on(), 1);
    EXPECT_TRUE(lv_obj_has_state(ui->custom_format_enable_sw, LV_STATE_CHECKED));
    page_custom_format_custom_toggle();
    EXPECT_EQ(page_custom_format_custom_is_on(), 0);
    EXPECT_NE(output_format_id_get(), 124) << "off the custom format";
    EXPECT_FALSE(lv_obj_has_state(ui->custom_format_enable_sw, LV_STATE_CHECKED));
    // From here the switch and the output disagree on purpose: the switch is checked while the
    // output stays off custom. custom_show() then redraws it from the output, which unchecks it.
    page_custom_format_enable_switch_set(1);
    EXPECT_TRUE(lv_obj_has_state(ui->custom_format_enable_sw, LV_STATE_CHECKED));
    EXPECT_EQ(page_custom_format_custom_is_on(), 0);
    page_custom_format_custom_show();
    EXPECT_FALSE(lv_obj_has_state(ui->custom_format_enable_sw, LV_STATE_CHECKED));
}

TEST_F(CustomFormatOps, FieldByButtonAndReload) {
    open(1);
    page_custom_format_field_choose_by_btn(ui->custom_format_height_btn);
    EXPECT_EQ(page_custom_format_state().field, 1);
    EXPECT_EQ(entry(), std::to_string(custom_format_height_get()));
    // Field 1 was chosen just above, so falling back to 0 is a visible change.
    page_custom_format_field_choose_by_btn(ui->custom_format_back_btn);
    EXPECT_EQ(page_custom_format_state().field, 0) << "no value button: width";

    // Leaves a height half typed, then changes the stored width behind the page's back. The reload
    // must drop the typing and show the width, 1600, in the entry.
    type(1, "9");
    custom_format_width_set(1600);
    page_custom_format_values_reload();
    EXPECT_STREQ(lv_label_get_text(ui->custom_format_width_btn_label), "1600");
    EXPECT_EQ(entry(), "1600");
    EXPECT_EQ(page_custom_format_state().typing, 0);
}

TEST_F(CustomFormatOps, TypingEndAndClears) {
    open(1);
    // 7 is below the minimum of 800, which gives valid_clear() a message and a red colour to
    // remove.
    type(0, "7");
    EXPECT_EQ(page_custom_format_state().typing, 1);
    EXPECT_EQ(message(), "Number out of range[800~3840]");
    page_custom_format_valid_clear();
    EXPECT_EQ(page_custom_format_state().valid, 0);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(message_colour(), 0xFFFFFFu);

    page_custom_format_typing_clear();
    EXPECT_EQ(page_custom_format_state().typing, 0);
    EXPECT_EQ(page_custom_format_state().edited, 0);

    type(2, "6");
    page_custom_format_typing_end();
    EXPECT_EQ(page_custom_format_state().typing, 0);
    // Shortcut typing focuses keypad buttons through this same group, so the count shows that they
    // are out of it once typing ends.
    lv_group_t* g = lv_group_get_default();
    EXPECT_EQ(lv_group_get_obj_count(g), 5u) << "Enable, three values, back";
}

}  // namespace
