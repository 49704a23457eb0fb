// The custom format page against a fake mixer peer: the typing machine over the keypad (a table
// of key sequences), Enter in both modes, the EDID frame the peer receives, the port arrows, the
// CUSTOM keys and their LEDs, and the operations nothing calls yet (mode, switches, field,
// reload, typing clears).
#include <string>
#include <vector>

#include "common/time_util.h"
#include "panelui/devices/key_leds.h"
#include "panelui/engine/board_status.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/output_format.h"
#include "panelui/engine/output_session.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/page_custom_format.h"
#include "panelui/panel/key_dispatch.h"
#include "panelui/panel/panel_screens.h"
#include "panelui/tests/support/page_peers_fixture.h"
#include "panelui/video/edid.h"
#include "panelui/video/video_format.h"

namespace {

// Drives the page from its buttons and shortcut functions through to what leaves the panel: the
// output format, the engine request and the frames the peer gets. In output mode Enter checks the
// numbers, hands the format to the engine and waits for its answer; in EDID mode it writes a
// timing to the current input port and reports at once. The tests play the engine themselves by
// sending and answering the awaited format, and replace the clock to reach the time limit. LED
// table, output session, clock and panel screen table are shared, so the fixture or the test puts
// them back.
constexpr int kCustomKeys[] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

class CustomFormatPage : public PagePeersTest {
  protected:
    CustomFormatPage() { key_led_table_reset(); }
    ~CustomFormatPage() override { key_led_table_reset(); }
    void open(int mode) {
        // The opener is shown first because going back from the page must return to it.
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
        // Letters are handled before the digit lookup, since 'D' - '0' would fall outside the
        // array.
        if (c == 'D') return ui->custom_format_del_btn;
        if (c == 'E') return ui->custom_format_enter_btn;
        return digits[c - '0'];
    }
    void click(lv_obj_t* o) { lv_event_send(o, LV_EVENT_CLICKED, nullptr); }
    // Chooses field 0-2 by its button, then presses the keys ("D" DEL, "E" Enter).
    void type(int field, const std::string& keys) {
        lv_obj_t* fields[3] = {ui->custom_format_width_btn, ui->custom_format_height_btn,
                               ui->custom_format_frequency_btn};
        click(fields[field]);
        // The keys go one by one, as from a finger, so the page checks the number after each of
        // them.
        for (char c : keys)
            click(key(c));
    }
    std::string entry() { return lv_textarea_get_text(ui->custom_format_value_ta); }
    std::string message() { return lv_label_get_text(ui->custom_format_range_label); }
    uint32_t message_colour() {
        return lv_obj_get_style_text_color(ui->custom_format_range_label, LV_PART_MAIN).full &
               0xFFFFFF;
    }
};

TEST_F(CustomFormatPage, KeypadTable) {
    struct Case {
        const char* name;
        int field;
        const char* keys;
        const char* entry;
        const char* message;
        uint32_t colour;
    } cases[] = {
        {"a fifth digit starts a new number", 0, "12345", "5", "Number out of range[800~3840]",
         0xFF0000},
        {"a leading zero is dropped", 1, "0700", "0700", "", 0xFFFFFF},
        {"width 700 is out of range", 0, "700", "700", "Number out of range[800~3840]", 0xFF0000},
        {"the rate's third digit fits, a fourth starts anew", 2, "1201", "201",
         "Number out of range[25~120]", 0xFF0000},
        {"DEL", 0, "1299D", "129", "Number out of range[800~3840]", 0xFF0000},
        {"a valid width", 0, "1280", "1280", "", 0xFFFFFF},
    };
    // Set before open(), because the page takes its starting numbers from the stored format; the
    // entry then shows the width, 1920.
    custom_format_width_set(1920);
    custom_format_height_set(1080);
    custom_format_rate_set(60);
    open(1);
    ASSERT_EQ(entry(), "1920");
    // The rows share one open page, so a later row starts from what earlier ones left behind. The
    // colours follow from the ranges: 5, 700 and 129 are below the width's 800, and 201 is above
    // the rate's 120. No row presses Enter, so typing stays on throughout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type(c.field, c.keys);
        EXPECT_EQ(entry(), c.entry);
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(message_colour(), c.colour);
        EXPECT_EQ(page_custom_format_state().typing, 1);
    }
    // The rows after the second type into width and rate, so the height still comes from "0700".
    // The entry keeps the zero as typed, while the value and the button label hold 700.
    EXPECT_EQ(page_custom_format_state().values[1], 700);
    EXPECT_STREQ(lv_label_get_text(ui->custom_format_height_btn_label), "700");
}

TEST_F(CustomFormatPage, EnterInOutputMode) {
    output_format_set(10);
    open(1);
    for (int key : kCustomKeys) {
        EXPECT_EQ(key_led_mode_get(key), 1) << key;
        EXPECT_EQ(key_led_colour_get(key), 9) << "CUSTOM keys lit " << key;
    }

    // Choosing the field alone changes no number, so Enter has nothing to apply and the output
    // stays at 10.
    type(0, "E");
    EXPECT_EQ(page_custom_format_state().typing, 0) << "Enter with nothing typed ends typing";
    EXPECT_EQ(output_format_id_get(), 10);

    // Each number is within its own range, but together they are too much: 3840 x 2160 x 120 is
    // about 995 million pixels a second, already above 600 MHz without blanking. The three DEL
    // presses empty the rate first, so that 120 is the whole number.
    type(0, "3840");
    type(1, "2160");
    type(2, "DDD120E");
    EXPECT_EQ(message(), "Pixel clock out of range[600 Mhz]");
    EXPECT_EQ(message_colour(), 0xFF0000u);
    EXPECT_EQ(output_format_id_get(), 10) << "nothing sent";

    // Leaving the page must give the LEDs back, or the keys would look active on a screen where
    // they type nothing.
    show(ui->output_scr);
    for (int key : kCustomKeys)
        EXPECT_EQ(key_led_colour_get(key), 10) << "off again " << key;
}

// Time in milliseconds as the test wants it. It sits outside the test because the clock hook is a
// plain function and can't capture a local.
uint64_t g_format_clock = 0;
uint64_t format_test_clock() {
    return g_format_clock;
}

// Enter in output mode says "Set OK!" only once the engine runs the format: while its answer is
// awaited the message is empty; a refusal (at once, by the engine, or for want of an answer) shows
// its reason in red and the fields of the format in use, and the output keeps it. A valid Enter
// with the output on a table format switches it to the custom one.
TEST_F(CustomFormatPage, EnterSaysOkOnlyForAFormatTheEngineRuns) {
    // The engine code decides which steps a row runs: from 0 up the test sends and answers, at -1
    // it sends and lets the time run out, and at -2 Enter itself must refuse, so no send is
    // expected.
    struct Case {
        const char* name;
        const char* width;  // typed into the three fields, then Enter
        const char* height;
        const char* rate;
        int engine_code;  // the engine's answer; -1: none (given up after the limit); -2: not sent
        bool recording;   // a record start under way
        // Also passed to the engine's answer as its text, so a refusal has to reach the label word
        // for word.
        const char* message;
        uint32_t colour;
        int shown[3];  // the fields afterwards
        int output;    // the output format id afterwards
    };
    // The order matters. The first row puts 1280x720 at 60 in use, and the refusals after it must
    // fall back to exactly those numbers.
    const Case cases[] = {
        {"the engine takes it",
         "1280",
         "720",
         "60",
         0,
         false,
         "Set OK!",
         0x00FF00,
         {1280, 720, 60},
         124},
        {"the engine refuses it",
         "1920",
         "720",
         "50",
         4,
         false,
         "encoder failed: no",
         0xFF0000,
         {1280, 720, 60},
         124},
        {"an odd width is refused at once",
         "1281",
         "720",
         "50",
         -2,
         false,
         "width must be even",
         0xFF0000,
         {1280, 720, 60},
         124},
        {"no answer",
         "1600",
         "900",
         "60",
         -1,
         false,
         "format failed: the media engine did not answer",
         0xFF0000,
         {1280, 720, 60},
         124},
        {"the engine records",
         "1600",
         "900",
         "60",
         -2,
         true,
         "Recording active! Stop first.",
         0xFF0000,
         {1280, 720, 60},
         124},
    };
    // Format 10 is set, sent and confirmed before the page opens, so the first row doesn't start
    // with an older answer still awaited.
    output_format_set(10);
    output_format_engine_send();
    output_format_answer(*output_format_awaited(), kEngineAckOk);
    open(1);
    // Reads the time before the test clock is installed, so the clock starts at the present and
    // does not jump.
    g_format_clock = now_ms();
    set_test_clock(format_test_clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before Enter, since the recording is what makes Enter refuse. The session
        // reset at the end of the row undoes it.
        if (c.recording) output_session_record(true);
        type(0, c.width);
        type(1, c.height);
        // DEL on an already empty entry does no harm, so three presses clear a rate of two or
        // three digits alike.
        type(2, std::string("DDD") + c.rate + "E");
        if (c.engine_code >= -1) {
            EXPECT_EQ(message(), "") << "nothing said before the engine's answer";
            output_format_engine_send();  // the follow-up timer's send
            // The answer below dereferences this value, so the test stops here if no format is
            // awaited.
            ASSERT_TRUE(output_format_awaited());
        }
        if (c.engine_code >= 0)
            output_format_answer(*output_format_awaited(), c.engine_code, c.message);
        // Moves the clock by the whole limit, which makes the wait expire without the test
        // sleeping for it.
        if (c.engine_code == -1) g_format_clock += kFormatAnswerLimitMs;
        // The page learns of the answer or the expiry while the harness runs, so the message is
        // read after this.
        hx.run(300);
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(message_colour(), c.colour);
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(page_custom_format_state().values[f], c.shown[f]) << f;
        EXPECT_EQ(std::string(lv_label_get_text(ui->custom_format_width_btn_label)),
                  std::to_string(c.shown[0]));
        EXPECT_EQ(output_format_id_get(), c.output);
        // The typed width must not leak into the stored format: 1920, 1281 and 1600 are refused
        // and 1280 remains.
        EXPECT_EQ(custom_format_width_get(), 1280u) << "the custom format in use";
        EXPECT_TRUE(lv_obj_has_state(ui->custom_format_enable_sw, LV_STATE_CHECKED));
        output_session_reset();
    }
    // Hands time back to the real clock. The wait below and later tests would otherwise work with
    // a time that stands still.
    set_test_clock(nullptr);
    // Frames arrive at the peer on their own schedule, so the count is polled for up to five
    // seconds instead of being read once.
    EXPECT_TRUE(testing_support::wait_until([&] { return peer.received(116, 22).size() >= 4; },
                                            std::chrono::seconds(5)));
}

TEST_F(CustomFormatPage, EdidModeWritesTheTimingAndArrowsWrap) {
    // Mode 0 swaps the controls: the Enable row goes, the reset button appears and the values
    // panel sits at y 180. Ports count from 0 but the title counts from 1, so port 0 reads "IN 1
    // EDID".
    open(0);
    EXPECT_FALSE(obj_is_visible(ui->custom_format_enable_cont));
    EXPECT_TRUE(obj_is_visible(ui->custom_format_reset_imgbtn));
    EXPECT_EQ(lv_obj_get_y(ui->custom_format_values_cont), 180);
    EXPECT_STREQ(lv_label_get_text(ui->custom_format_title_label), "IN 1 EDID");

    type(0, "1280");
    type(1, "720");
    type(2, "DDD50E");
    // No engine is involved in this mode, so the message is there right after Enter.
    EXPECT_EQ(message(), "Set OK!");
    ASSERT_TRUE(testing_support::wait_until([&] { return peer.received(240, 12).size() == 1; },
                                            std::chrono::seconds(5)));
    const auto frames = peer.received(240, 12);
    EXPECT_EQ(frames[0].frame.d1, 0) << "port 0";
    // Two EDID blocks of 128 bytes. The check comes before the read at byte 54, where the first
    // detailed timing of the base block starts.
    ASSERT_GE(frames[0].payload.size(), 256u);
    const EdidTiming t = edid_descriptor_read(frames[0].payload.data() + 54);
    EXPECT_EQ(t.width, 1280);
    EXPECT_EQ(t.height, 720);
    EXPECT_EQ(t.rate, 50);

    // With two ports, left from 0 wraps to 1 and right from 1 wraps to 0. The two right clicks
    // further down go 0, 1, 0.
    click(ui->custom_format_arrow_left_btn);
    EXPECT_EQ(page_custom_format_state().port, 1) << "previous from port 0";
    EXPECT_STREQ(lv_label_get_text(ui->custom_format_title_label), "IN 2 EDID");
    click(ui->custom_format_arrow_right_btn);
    EXPECT_EQ(page_custom_format_state().port, 0);
    click(ui->custom_format_arrow_right_btn);
    click(ui->custom_format_arrow_right_btn);
    EXPECT_EQ(page_custom_format_state().port, 0) << "next from port 1";

    // Forgets the frame that Enter sent, so that exactly one frame can be credited to the reset
    // button.
    peer.clear_received();
    click(ui->custom_format_reset_imgbtn);
    hx.run(300);
    EXPECT_TRUE(testing_support::wait_until([&] { return peer.received(240, 12).size() == 1; },
                                            std::chrono::seconds(5)))
        << "the default EDID";
    EXPECT_EQ(message(), "Set OK!");
}

TEST_F(CustomFormatPage, CustomKeysTypeDigits) {
    open(1);
    // The shortcut takes an index from 0, one less than the key's number: index 9 is key 10 and
    // types "0", index 2 is key 3 and types "3". Each press adds to the "12" typed here.
    type(0, "12");
    // CUSTOM key 10 is "0", key 3 is "3".
    page_custom_format_shortkey(9);
    EXPECT_EQ(entry(), "120");
    page_custom_format_shortkey(2);
    EXPECT_EQ(entry(), "1203");
    // A shortcut also moves the focus to the matching keypad button.
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->custom_format_key_3_btn);
    page_custom_format_shortkey(10);  // no such key
    EXPECT_EQ(entry(), "1203");
    // The panel's own digit operation: CUSTOM_1 types "1" on this screen only.
    panel_screens().custom_format = ui->custom_format_scr;
    // Key 11 is the first CUSTOM key, so it types "1" behind the 7. The call finds the page by the
    // screen registered just above.
    type(1, "7");
    EXPECT_TRUE(panel_key_custom_digit(11));
    EXPECT_EQ(entry(), "71");
    // With another screen shown the key must return false, which tells the caller that it was not
    // used up here.
    show(ui->home_scr);
    EXPECT_FALSE(panel_key_custom_digit(11));
    // The table is shared and would otherwise keep pointing at this test's screen.
    panel_screens() = PanelScreens{};
}

TEST_F(CustomFormatPage, BackReturnsToTheOpener) {
    // Both ways out are covered, the button with mode 0 and the direct call with mode 1, each
    // ending on the screen that opened the page.
    open(0);
    click(ui->custom_format_back_btn);
    hx.run(20);
    EXPECT_EQ(lv_scr_act(), ui->input_scr);
    open(1);
    page_custom_format_go_back();  // also the MENU key
    hx.run(20);
    EXPECT_EQ(lv_scr_act(), ui->output_scr);
}

// Operations no widget or key reaches yet.
TEST_F(CustomFormatPage, KeyLedsOnAndOff) {
    // Works without opening the page, because it writes to the LED table and needs no widget.
    page_custom_format_key_leds(1);
    for (int key : kCustomKeys)
        EXPECT_EQ(key_led_colour_get(key), kLedWhite) << key;
    page_custom_format_key_leds(0);
    for (int key : kCustomKeys)
        EXPECT_EQ(key_led_colour_get(key), kLedOff) << key;
}

TEST_F(CustomFormatPage, ModeModuloTwoWithoutLoading) {
    show(ui->output_scr);
    const int cases[][2] = {{3, 1}, {-1, 1}, {2, 0}, {0, 0}, {1, 1}};
    for (const auto& c : cases) {
        page_custom_format_mode_set(c[0]);
        EXPECT_EQ(page_custom_format_mode_get(), c[1]) << c[0];
    }
    // Setting the mode must not load the page: the output screen shown at the start is still
    // active.
    EXPECT_EQ(lv_scr_act(), ui->output_scr);
}

// The wrappers switch the output and redraw the switch; the switch setter alone sends nothing.
TEST_F(CustomFormatPage, OutputSwitchWrappers) {
    output_format_set(10);
    open(1);
    page_custom_format_custom_enable(1);
    EXPECT_EQ(page_custom_format_custom_is_on(), 1);
    EXPECT_TRUE(lv_obj_has_state(ui->custom_format_enable_sw, LV_STATE_CHECKED));
    // The toggle starts from on, so it has to leave 124 and uncheck the switch in one call.
    page_custom_format_custom_toggle();
    EXPECT_EQ(page_custom_format_custom_is_on(), 0);
    EXPECT_NE(output_format_id_get(), 124) << "off the custom format";
    EXPECT_FALSE(lv_obj_has_state(ui->custom_format_enable_sw, LV_STATE_CHECKED));
    page_custom_format_enable_switch_set(1);
    EXPECT_TRUE(lv_obj_has_state(ui->custom_format_enable_sw, LV_STATE_CHECKED));
    EXPECT_EQ(page_custom_format_custom_is_on(), 0);
    page_custom_format_custom_show();
    EXPECT_FALSE(lv_obj_has_state(ui->custom_format_enable_sw, LV_STATE_CHECKED));
}

TEST_F(CustomFormatPage, FieldByButtonAndReload) {
    open(1);
    page_custom_format_field_choose_by_btn(ui->custom_format_height_btn);
    EXPECT_EQ(page_custom_format_state().field, 1);
    EXPECT_EQ(entry(), std::to_string(custom_format_height_get()));
    page_custom_format_field_choose_by_btn(ui->custom_format_back_btn);
    EXPECT_EQ(page_custom_format_state().field, 0) << "no value button: width";

    type(1, "9");
    // Written straight to the stored format, so the page can't know of it until the reload.
    custom_format_width_set(1600);
    page_custom_format_values_reload();
    EXPECT_STREQ(lv_label_get_text(ui->custom_format_width_btn_label), "1600");
    EXPECT_EQ(entry(), "1600");
    EXPECT_EQ(page_custom_format_state().typing, 0);
}

TEST_F(CustomFormatPage, TypingEndAndClears) {
    open(1);
    type(0, "7");
    EXPECT_EQ(page_custom_format_state().typing, 1);
    EXPECT_EQ(message(), "Number out of range[800~3840]");
    // Clears the verdict on the number but is checked apart from typing, which typing_clear() ends
    // below.
    page_custom_format_valid_clear();
    EXPECT_EQ(page_custom_format_state().valid, 0);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(message_colour(), 0xFFFFFFu);

    page_custom_format_typing_clear();
    EXPECT_EQ(page_custom_format_state().typing, 0);
    EXPECT_EQ(page_custom_format_state().edited, 0);

    type(2, "6");
    // Ending the typing also rebuilds the focus order to its five resting entries, without the
    // keypad.
    page_custom_format_typing_end();
    EXPECT_EQ(page_custom_format_state().typing, 0);
    lv_group_t* g = lv_group_get_default();
    EXPECT_EQ(lv_group_get_obj_count(g), 5u) << "Enable, three values, back";
}

}  // namespace
