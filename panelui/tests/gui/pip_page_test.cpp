// The PIP and PIP adjust pages against the fake mixer peer: the size keys' aspect ratio, the crop
// limits, the held-arrow cadence on the fake tick, the layer button, the presets and the queries
// made when the PIP screen loads.
#include <string>
#include <vector>

#include "panelui/gui/pages/page_pip.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/page_mixer_fixture.h"

namespace {

// Drives the page functions and the built widgets, then reads the outcome back from the stored
// layer state, the frames the fake peer received and the widgets' states. The constructor gives
// each test a 1920 x 1080 output with layer 0 on and layer 1 off, written straight into the
// working copy. Tests that touch a widget show its screen first; the size and crop tests call the
// page functions with no screen shown.
class PipPage : public PageMixerTest {
  protected:
    PipPage() {
        output_size(1920, 1080);
        pst_on(0, true);
        pst_on(1, false);
    }
    static void pst_on(int layer, bool on) {
        view_working_copy_get()->layer_alpha[layer] = on ? kLayerOn : 0;
    }
    static LayerState& layer(int l) { return *pst_layer_state(l); }
};

TEST_F(PipPage, SizeDownKeepsTheOutputAspectInScaleMode) {
    layer(0).scale_width = 640;
    layer(0).scale_height = 360;
    testing::internal::CaptureStdout();
    // The width goes 640 - 4 = 636 and the height follows as 636 x 1080 / 1920 = 357.75, cut to
    // 357. The printed line holds that 357, while the stored height is 356, the multiple of 4
    // below it.
    page_pip_adjust_size_down(0, 2);  // a step below 4 counts as 4
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("scale up-636,357,step=4"), std::string::npos) << out;
    EXPECT_EQ(layer(0).scale_width, 636);
    EXPECT_EQ(layer(0).scale_height, 356) << "the setter keeps multiples of 4";
    EXPECT_TRUE(wait_frames(240, 1, 1)) << "the geometry goes to the mixer";
    EXPECT_TRUE(wait_frames(120, 0, 1)) << "and is applied";
}

TEST_F(PipPage, CropLimitsKeepTheRectangleInsideTheSource) {
    page_pip_adjust_mode_set(1);
    settings_get()->inputs[layer(0).source].width = 0;  // no size reported: 1920 x 1080
    layer(0).crop_x = 1000;
    layer(0).crop_width = 920;
    // The rectangle already ends at 1000 + 920 = 1920, so the move is refused whole.
    page_pip_adjust_move_right(1, 4);
    EXPECT_EQ(layer(0).crop_x, 1000) << "1004 + 920 would pass the 1920-wide source";
    // The first argument picks the rectangle: 0 moves the scale one even though the page was put
    // in crop mode above.
    page_pip_adjust_move_right(0, 4);  // from the home screen: the scale rectangle
    EXPECT_EQ(layer(0).crop_x, 1000);
    EXPECT_EQ(layer(0).scale_x, 4);
    layer(0).crop_x = 0;
    page_pip_adjust_move_left(1, 8);
    EXPECT_EQ(layer(0).crop_x, 0) << "never below 0";
}

TEST_F(PipPage, HeldArrowMovesBy4ThenBy60ThenBy100) {
    // At one move per 150 ms the hold adds up to roughly 13 x 4 + 7 x 60 + 13 x 100 = 1772, close
    // to the whole width of a 1920 output.
    output_size(3840, 2160);  // room for five seconds of moves
    show(ui->pip_adjust_scr);
    // Mode 0 makes the arrow move scale_x, the value sampled below.
    EXPECT_EQ(page_pip_adjust_mode_get(), 0);
    const lv_area_t a = area(ui->pip_adjust_position_right_imgbtn);
    hx.press(static_cast<lv_coord_t>((a.x1 + a.x2) / 2),
             static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
    std::vector<std::pair<uint32_t, int>> moves;  // (time, delta)
    int last = layer(0).scale_x;
    for (uint32_t t = 50; t <= 5000; t += 50) {
        hx.run(50);
        const int x = layer(0).scale_x;
        if (x != last) moves.emplace_back(t, x - last);
        last = x;
    }
    hx.release();
    hx.run(100);
    int small = 0;
    for (auto [t, d] : moves) {
        // Samples within 50 ms of the 2 s and 3 s marks go unchecked, since a move there may have
        // either step.
        if (t < 1950) {
            EXPECT_EQ(d, 4) << "at " << t;
            ++small;
        } else if (t > 2050 && t < 2950) {
            // A remainder is checked, not the exact step, because two moves inside one 50 ms slice
            // read as a single change of 120.
            EXPECT_EQ(d % 60, 0) << "at " << t;
        } else if (t > 3050) {
            EXPECT_EQ(d % 100, 0) << "at " << t;
        }
    }
    // The press and every third 50 ms reading: about one move per 150 ms.
    EXPECT_GE(small, 11);
    // 1950 / 150 gives 13 moves, with two either way allowed.
    EXPECT_LE(small, 15);
    const int x = layer(0).scale_x;
    hx.run(500);
    EXPECT_EQ(layer(0).scale_x, x) << "a release stops the moves";
    EXPECT_STREQ(lv_label_get_text(ui->pip_adjust_position_value_label),
                 (std::to_string(x) + ",0").c_str());
}

TEST_F(PipPage, LayerButtonTogglesOnlyWhileBothLayersAreOn) {
    show(ui->pip_adjust_scr);
    page_pip_adjust_set_layer_event();
    EXPECT_EQ(selected_layer_stored(), 0) << "one layer on: layer 0";
    pst_on(1, true);
    page_pip_adjust_set_layer_event();
    EXPECT_EQ(selected_layer_stored(), 1);
    // Taken while layer 1 is selected; after the tap back to layer 0 this same picture has to be
    // the pressed one.
    const void* released_b =
        lv_imgbtn_get_src_middle(ui->pip_adjust_layer_imgbtn, LV_IMGBTN_STATE_RELEASED);
    tap_on(ui->pip_adjust_layer_imgbtn);
    EXPECT_EQ(selected_layer_stored(), 0);
    EXPECT_EQ(lv_imgbtn_get_src_middle(ui->pip_adjust_layer_imgbtn, LV_IMGBTN_STATE_PRESSED),
              released_b)
        << "the pictures swap with the layer";
}

TEST_F(PipPage, PresetsShowTheModeAndTheLoadAsksTheMixer) {
    // Drops what was received before, so the queries found below come from the screen load.
    peer.clear_received();
    show(ui->pip_scr);
    EXPECT_TRUE(wait_frames(241, 9, 1));
    EXPECT_TRUE(wait_frames(116, 1, 1));
    EXPECT_TRUE(wait_frames(241, 10, 2));
    tap_on(ui->pip_bottom_left_btn);  // preset 3
    EXPECT_EQ(pip_mode_get(), 3);
    lv_obj_t* presets[] = {ui->pip_top_left_btn,    ui->pip_top_right_btn,
                           ui->pip_bottom_left_btn, ui->pip_bottom_right_btn,
                           ui->pip_center_btn,      ui->pip_side_by_side_btn,
                           ui->pip_fullscreen_btn};
    for (lv_obj_t* b : presets)
        EXPECT_EQ(lv_obj_has_state(b, LV_STATE_CHECKED), b == ui->pip_bottom_left_btn);
    EXPECT_TRUE(lv_obj_has_state(ui->pip_enable_sw, LV_STATE_CHECKED));
    tap_on(ui->pip_enable_btn);  // PIP off
    EXPECT_EQ(pip_enable_get(), 0);
    for (lv_obj_t* b : presets) {
        // The fullscreen button is left out: its state with PIP off is not pinned here.
        if (b != ui->pip_fullscreen_btn) {
            EXPECT_FALSE(lv_obj_has_state(b, LV_STATE_CHECKED));
        }
    }
    EXPECT_FALSE(lv_obj_has_state(ui->pip_enable_sw, LV_STATE_CHECKED));
}

}  // namespace
