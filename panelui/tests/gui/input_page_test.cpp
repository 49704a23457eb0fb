// The INPUT page against a fake mixer peer and a fake engine: connector and source choices, the
// one USB camera, the settings button, the layers and the logo position.
#include <cstdio>
#include <string>
#include <vector>

#include "panelui/engine/board_status.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/page_input.h"
#include "panelui/gui/pages/page_ndi_decoder.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/mixer/overlay.h"
#include "panelui/panel/key_dispatch.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/page_peers_fixture.h"

namespace {

using engine_testing::EngineRequestSeen;

// Drives the INPUT page by sending LVGL events straight to its objects or by calling its page
// functions, then compares the stored settings, the widgets, and the messages recorded by the fake
// mixer and the fake engine. The constructor shows the screen and empties the mixer's record, so a
// test sees only the mixer traffic it causes; the engine's record is cleared by the tests that
// need it. Inputs count from 0, so 0 is IN 1 and 5 is IN 6.
class InputPage : public PagePeersTest {
  protected:
    InputPage() {
        show(ui->input_scr);
        peer.clear_received();
    }
    // lv_event_send runs the object's handlers before it returns, so checks can follow with no GUI
    // run between. It needs no coordinates and does not move the group's focus by itself.
    void focus(lv_obj_t* item) { lv_event_send(item, LV_EVENT_FOCUSED, nullptr); }
    void click(lv_obj_t* obj) { lv_event_send(obj, LV_EVENT_CLICKED, nullptr); }
    std::string text(lv_obj_t* label) { return lv_label_get_text(label); }
    // The engine frames of USB cameras (C0 E1) and NDI connects (F0 62), in order, as
    // "C0 E1 on index" and "F0 62 decoder on name".
    std::vector<std::string> engine_frames() {
        // Other requests are skipped, so a test can compare the whole list and thereby check order
        // and count at once.
        std::vector<std::string> out;
        char t[64];
        for (const EngineRequestSeen& r : engine.requests()) {
            if (r.cmd == 0xC0 && r.code == 0xE1) {
                std::snprintf(t, sizeof t, "C0 E1 %02X %02X", r.sub, r.d2);
                out.emplace_back(t);
            } else if (r.cmd == 0xF0 && r.code == 0x62 && !r.payload.empty()) {
                // The payload's first byte is the on value, and the name is the rest without its
                // last byte. With an empty name the text still ends in a space, as in "F0 62 0 0
                // ". For a payload of one byte, size() - 2 wraps to a huge count, and substr(1) at
                // the end of the string gives an empty name.
                std::snprintf(t, sizeof t, "F0 62 %d %d ", r.sub, r.payload[0]);
                out.push_back(t + r.payload.substr(1, r.payload.size() - 2));
            }
        }
        return out;
    }
};

// IN 1 has connectors HDMI 1 and 2, IN 2 has HDMI 3 and 4. Focus alone relabels the rows and sends
// the pair, whose first value is the input's index, here 1.
TEST_F(InputPage, FocusingIn2RelabelsTheConnectorsAndSendsPair1) {
    focus(ui->input_in2_btn);
    EXPECT_EQ(text(ui->input_hdmi_1_btn_label), "  HDMI 3");
    EXPECT_EQ(text(ui->input_hdmi_2_btn_label), "  HDMI 4");
    EXPECT_EQ(text(ui->input_item_title_label), text(ui->input_in2_btn_label));
    EXPECT_EQ(mixer_sent(119, 75), (std::vector<std::vector<int>>{{1, 0, 0}}));
    focus(ui->input_in1_btn);
    EXPECT_EQ(text(ui->input_hdmi_1_btn_label), "  HDMI 1");
    EXPECT_EQ(page_input_current_input_get(), 0);

    click(ui->input_in2_btn);
    // Drops what selecting IN 2 sent, so that only the connector choice is left to compare.
    peer.clear_received();
    click(ui->input_hdmi_2_btn);
    EXPECT_EQ(input_port_type_get(1), 1);
    // Input 1, then connector 1, the second of its pair (HDMI 4); the setting holds the same 1.
    EXPECT_EQ(mixer_sent(119, 74), (std::vector<std::vector<int>>{{1, 1, 0}}));
}

// The mixer reports the connector it keeps when the pair is selected: a row's choice holds, on the
// mark and in the settings, and the other connector's row takes it back.
TEST_F(InputPage, ChoosingAConnectorByItsRowMovesTheMark) {
    // The port type of an HDMI input is the connector within its pair, 0 or 1. Going to IN 2 and
    // back makes the page select the pair again, which would undo the mark if the choice had not
    // reached the mixer.
    focus(ui->input_in1_btn);
    click(ui->input_in1_btn);
    click(ui->input_hdmi_2_btn);
    EXPECT_EQ(input_port_type_get(0), 1);
    EXPECT_EQ(lv_img_get_src(ui->input_hdmi_2_radio_img), &img_radio_on);
    EXPECT_EQ(lv_img_get_src(ui->input_hdmi_1_radio_img), &img_radio_off);
    focus(ui->input_in2_btn);
    focus(ui->input_in1_btn);  // the pair selected again: the mixer reports connector 2
    EXPECT_EQ(input_port_type_get(0), 1);
    EXPECT_EQ(lv_img_get_src(ui->input_hdmi_2_radio_img), &img_radio_on);
    click(ui->input_in1_btn);
    click(ui->input_hdmi_1_btn);
    EXPECT_EQ(input_port_type_get(0), 0);
    EXPECT_EQ(lv_img_get_src(ui->input_hdmi_1_radio_img), &img_radio_on);
}

TEST_F(InputPage, UsbCameraForIn5TurnsItsDecoderOffFirstAndNdiStopsTheCamera) {
    // Without this the choice for IN 5 would be refused, as there is one camera and IN 6 holds it
    // by default.
    page_input_source_set(5, kPortNdi);  // IN 6 gives the camera up
    page_input_ndi_decoder_enable_set(0, 1);
    // Drops the frames of the preparation, IN 6 letting go of its camera among them.
    engine.clear();
    page_input_source_set(4, kPortUsbCamera);
    // Decoder 0, which belongs to IN 5, goes off with an empty name; then camera 0 goes on. Since
    // the lists are compared whole, the reverse order would fail.
    EXPECT_EQ(engine_frames(), (std::vector<std::string>{"F0 62 0 0 ", "C0 E1 01 00"}));
    EXPECT_EQ(page_input_ndi_decoder_enabled(0), 0);
    EXPECT_EQ(input_port_type_get(4), kPortUsbCamera);
    engine.clear();
    page_input_source_set(4, kPortNdi);
    // Only the camera's stop is sent: going back to NDI does not turn the decoder on again.
    EXPECT_EQ(engine_frames(), (std::vector<std::string>{"C0 E1 00 00"}));
    EXPECT_EQ(input_port_type_get(4), kPortNdi);
}

// While IN 6 has the camera, IN 5 shows the USB row disabled with the busy label. IN 6 itself
// keeps the row enabled, since it is the holder.
TEST_F(InputPage, OneUsbCamera) {
    ASSERT_EQ(input_port_type_get(5), kPortUsbCamera) << "IN 6 holds the camera by default";
    focus(ui->input_in5_btn);
    EXPECT_TRUE(lv_obj_has_state(ui->input_source_uvc_btn, LV_STATE_DISABLED));
    EXPECT_TRUE(obj_is_visible(ui->input_port_busy_label));
    EXPECT_TRUE(obj_is_visible(ui->input_settings_btn));
    focus(ui->input_in6_btn);
    EXPECT_FALSE(lv_obj_has_state(ui->input_source_uvc_btn, LV_STATE_DISABLED));
    EXPECT_FALSE(obj_is_visible(ui->input_port_busy_label));
    EXPECT_FALSE(obj_is_visible(ui->input_settings_btn)) << "IN 6 takes the camera";

    // The rule holds for every caller (the cloud too): nothing is sent, nothing changes.
    engine.clear();
    // Called directly, past the disabled button, so the refusal must come from the setter itself.
    page_input_source_set(4, kPortUsbCamera);
    EXPECT_TRUE(engine_frames().empty());
    EXPECT_EQ(input_port_type_get(4), kPortNdi);
}

// Inputs 2 and 3 have no source to choose, and -1 and 6 lie just outside the range 0 to 5. Type 7
// is then tried on IN 5, which does have a choice, to show that an unknown type is refused as
// well.
TEST_F(InputPage, InputsWithoutAChoiceChangeNothing) {
    for (int input : {2, 3, -1, 6}) {
        for (int type : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(input) + " " + std::to_string(type));
            page_input_source_set(input, type);
        }
    }
    page_input_source_set(4, 7);
    EXPECT_TRUE(engine_frames().empty());
    // No message 119 of any kind was sent, neither a connector choice nor a pair.
    EXPECT_TRUE(peer.received(119).empty());
    EXPECT_EQ(input_port_type_get(2), 0);
    EXPECT_EQ(input_port_type_get(3), 0);
    EXPECT_EQ(input_port_type_get(4), 0);
}

// A connector chosen while the page shows another input (the cloud's choice): the mixer gets the
// port and the input's HDMI pair all the same; only the panel shown is left as it is.
TEST_F(InputPage, ConnectorChoiceReachesTheMixerWhateverThePageShows) {
    focus(ui->input_in5_btn);
    peer.clear_received();
    page_input_source_set(1, 1);
    EXPECT_EQ(mixer_sent(119, 74), (std::vector<std::vector<int>>{{1, 1, 0}}));
    EXPECT_EQ(mixer_sent(119, 75), (std::vector<std::vector<int>>{{1, 0, 0}}));
    EXPECT_TRUE(obj_is_visible(ui->input_source_cont));
    // Index 4 is IN 5: choosing for IN 2 did not change the input the page works on.
    EXPECT_EQ(page_input_current_input_get(), 4);

    // The input shown: its panel is redrawn, and the pair goes once.
    focus(ui->input_in1_btn);
    peer.clear_received();
    page_input_source_set(0, 1);
    // The whole list is compared, so a pair sent twice, once by the choice and once by the redraw,
    // would fail here.
    EXPECT_EQ(mixer_sent(119, 75), (std::vector<std::vector<int>>{{0, 0, 0}}));
    EXPECT_EQ(text(ui->input_hdmi_1_btn_label), "  HDMI 1");
}

// What the button does depends on the source of the selected input: NDI opens the decoder screen,
// the USB camera opens nothing, and HDMI opens the custom format screen.
TEST_F(InputPage, SettingsButtonOpensTheNdiDecoderOnlyForNdi) {
    click(ui->input_in5_btn);
    click(ui->input_settings_btn);
    EXPECT_EQ(lv_scr_act(), ui->ndi_decoder_scr);
    hx.run(20);
    click(ui->ndi_decoder_back_btn);
    hx.run(20);
    EXPECT_EQ(lv_scr_act(), ui->input_scr);
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->input_source_ndi_btn)
        << "the row that opened it is focused again";
    click(ui->input_in6_btn);
    // An event sent directly reaches a button even when it is hidden, so the handler has to refuse
    // by itself.
    click(ui->input_settings_btn);
    EXPECT_EQ(lv_scr_act(), ui->input_scr) << "IN 6 takes the USB camera";
    click(ui->input_in1_btn);
    click(ui->input_settings_btn);
    EXPECT_EQ(lv_scr_act(), ui->custom_format_scr);
}

TEST_F(InputPage, LogoNudgesStayInsideTheOutput) {
    // The panel measures the selected logo picture: 100 x 100.
    std::vector<uint32_t> px(100 * 100, 0xFFFFFFFF);
    const std::string logo =
        "run/media/udisk-mmcblk0p1/sddata/fore" + std::to_string(logo_index_get()) + ".png";
    root.write(logo, "");
    // The picture must be in place before the foreground row is focused, because the height of 100
    // checked next is taken from it.
    ASSERT_TRUE(lvgl_testkit::write_png(root.path() + "/" + logo, px.data(), 100, 100, 100));
    focus(ui->input_foreground_btn);
    ASSERT_EQ(logo_height_get(), 100);
    ASSERT_TRUE(page_input_position_is_shown());
    ASSERT_EQ(logo_pos_x_get(), 0);
    // The rocker's left key nudges the logo while the position panel is shown.
    EXPECT_TRUE(panel_key_dispatch(PanelKeyEvent{81, KEY_STATE_PRESSED, 1}));
    EXPECT_EQ(logo_pos_x_get(), 0);
    EXPECT_EQ(text(ui->input_position_x_btn_label), "X:0");
    page_logo_nudge_x(1, 10);
    // 5000 is beyond the output, so y stops where the logo's lower edge meets the bottom: the
    // output height less the logo's 100. An output 1080 high would give 980.
    page_logo_nudge_y(1, 5000);
    EXPECT_EQ(text(ui->input_position_x_btn_label), "X:10");
    EXPECT_EQ(text(ui->input_position_y_btn_label),
              "Y:" + std::to_string(settings_output_height() - 100));
    EXPECT_FALSE(peer.received(146, 16).empty());
    focus(ui->input_background_btn);
    EXPECT_FALSE(page_input_position_is_shown());
}

// Tries to turn the logo on with no file, with a file that is not a PNG, and with a real 64 x 32
// PNG. Only the last may change the setting, the switch and the mixer; a refused try must also
// leave the switch unchecked. Both the switch and its row button are used.
TEST_F(InputPage, LayerSwitchesFollowTheirPictureFiles) {
    click(ui->input_foreground_btn);
    click(ui->input_foreground_enable_sw);
    EXPECT_EQ(logo_enable_get(), 0) << "no fore1.png: the logo stays off";
    EXPECT_FALSE(lv_obj_has_state(ui->input_foreground_enable_sw, LV_STATE_CHECKED));
    const std::string logo =
        "run/media/udisk-mmcblk0p1/sddata/fore" + std::to_string(logo_index_get()) + ".png";
    root.write(logo, "x");
    click(ui->input_foreground_enable_btn);
    EXPECT_EQ(logo_enable_get(), 0) << "no PNG picture: the logo stays off";
    EXPECT_FALSE(lv_obj_has_state(ui->input_foreground_enable_sw, LV_STATE_CHECKED));
    // Checked before the real picture is written: the two refused tries must not have told the
    // mixer anything.
    EXPECT_TRUE(peer.received(146, 6).empty());
    std::remove((root.path() + "/" + logo).c_str());
    const std::vector<uint32_t> px(64 * 32, 0xFF2060A0);
    ASSERT_TRUE(lvgl_testkit::write_png(root.path() + "/" + logo, px.data(), 64, 32, 64));
    click(ui->input_foreground_enable_btn);
    EXPECT_EQ(logo_enable_get(), 1);
    EXPECT_TRUE(lv_obj_has_state(ui->input_foreground_enable_sw, LV_STATE_CHECKED));
    EXPECT_FALSE(peer.received(146, 6).empty());

    click(ui->input_foreground_graphic_btn);
    EXPECT_EQ(lv_scr_act(), ui->img_lib_scr);
    // The layer button records which layer the library is to choose for: 1 for the foreground, 2
    // for the background.
    EXPECT_EQ(page_input_layer_kind_get(), 1);
    show(ui->input_scr);
    click(ui->input_overlay_btn);
    click(ui->input_background_graphic_btn);
    EXPECT_EQ(page_input_layer_kind_get(), 2);
}

// Kinds come in groups of three. Setting one returns the first kind of its group, and reading back
// gives the place within it: 5 returns 3 and reads 2, 7 returns 6 and reads 1.
TEST_F(InputPage, LayerKindSetGivesTheBaseOfItsGroup) {
    const struct {
        int kind, base, read_back;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 3, 0}, {5, 3, 2}, {7, 6, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(page_input_layer_kind_set(c.kind), c.base) << c.kind;
        EXPECT_EQ(page_input_layer_kind_get(), c.read_back) << c.kind;
    }
    // Leaves kind 0 behind instead of the 1 read back from the last case.
    page_input_layer_kind_set(0);
}

// page_logo_shift adds a signed delta, clamps and sends the position to the mixer, but unlike the
// nudges leaves the labels alone. So X becomes 7 while its label keeps the old text.
TEST_F(InputPage, LogoShiftByDeltaIsClampedAndLeavesTheLabels) {
    focus(ui->input_foreground_btn);
    const std::string x_label = text(ui->input_position_x_btn_label);
    ASSERT_EQ(logo_pos_x_get(), 0);
    page_logo_shift(LogoAxis::X, -5);
    EXPECT_EQ(logo_pos_x_get(), 0) << "clamped at the left edge";
    page_logo_shift(LogoAxis::X, 7);
    page_logo_shift(LogoAxis::Y, 3);
    EXPECT_EQ(logo_pos_x_get(), 7);
    EXPECT_EQ(logo_pos_y_get(), 3);
    EXPECT_EQ(text(ui->input_position_x_btn_label), x_label) << "no label refresh";
    EXPECT_FALSE(peer.received(146, 16).empty());
    // The pair comes back as given: the -4 is not clamped to 0 as a shift past the edge is.
    const LogoPoint p = page_logo_position_pass(12, -4);
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, -4);
}

TEST_F(InputPage, BackgroundSwitchByKindPanelReshowAndCurrentInput) {
    root.write("run/media/udisk-mmcblk0p1/sddata/back" + std::to_string(bg_index_get()) + ".png",
               "x");
    bg_enable_set(1);
    ASSERT_EQ(bg_enable_get(), 1);
    // Kind 0 shows the switch of bg_enable_set, on by now; kind 2 shows another setting, so the
    // same widget goes off although the background stays enabled.
    page_input_bg_enable_show(0);
    EXPECT_TRUE(lv_obj_has_state(ui->input_background_enable_sw, LV_STATE_CHECKED));
    page_input_bg_enable_show(2);
    EXPECT_FALSE(lv_obj_has_state(ui->input_background_enable_sw, LV_STATE_CHECKED))
        << "kind 2 shows the still's switch, which is off";

    focus(ui->input_in1_btn);
    // Hidden by hand, so the panel can be visible again only through the reshow.
    lv_obj_add_flag(ui->input_hdmi_cont, LV_OBJ_FLAG_HIDDEN);
    page_input_panel_reshow();
    EXPECT_TRUE(obj_is_visible(ui->input_hdmi_cont));
    page_input_current_input_set(5);
    EXPECT_EQ(page_input_current_input_get(), 5);
}

// Argument 1 leaves the INPUT screen up and 0 opens the decoder. The 1 is tried first, since after
// the 0 another screen is active and its check could not hold.
TEST_F(InputPage, SecondSettingsEntryOpensTheNdiDecoderWithZero) {
    page_input_settings_open(1);
    EXPECT_EQ(lv_scr_act(), ui->input_scr);
    page_input_settings_open(0);
    EXPECT_EQ(lv_scr_act(), ui->ndi_decoder_scr);
}

}  // namespace
