// The chroma key page's operations that no widget or key reaches yet, against the fake mixer peer:
// picking and its switch, the margins, the screen-to-output conversion and the picker from a
// point, the marker placements, the swatch, the direct setters, the smoothing with its step
// handler, the step sizes and the once-only binding.
#include <string>

#include "panelui/gui/pages/page_chroma_key.h"
#include "panelui/mixer/chroma_key.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/page_mixer_fixture.h"

namespace {

// Calls the page's operations directly and checks that the stored settings, the mixer values and
// the widgets agree afterwards. Three scales meet here: the 960x540 preview on the screen, the
// output's pixels, and the mixer's 0 to 32768 for values shown as 0 to 100. Tests start with a
// 1920x1080 output and change it where the conversion matters. Positions set on widgets are read
// only after hx.run(), because LVGL applies them at the next layout.
class ChromaKeyOps : public PageMixerTest {
  protected:
    ChromaKeyOps() { output_size(1920, 1080); }
    static ChromaKeyBlock& key() { return settings_get()->chroma_key; }
    static std::string text(lv_obj_t* label) { return lv_label_get_text(label); }
};

TEST_F(ChromaKeyOps, PointToOutputAndPickerFromAPoint) {
    output_size(3840, 2160);
    show(ui->chroma_key_scr);
    int x = 0, y = 0;
    // The preview is 960 wide and 540 high, so on this output each preview pixel is 4 output
    // pixels: 480 * 3840 / 960 = 1920.
    page_chroma_key_screen_to_output(480, 270, &x, &y);
    EXPECT_EQ(x, 1920);
    EXPECT_EQ(y, 1080);
    // Drops what loading the screen sent, so the frame awaited below can only come from the pick.
    peer.clear_received();
    page_chroma_key_picker_from_point(480, 270);
    hx.run(10);  // positions are read after the layout
    EXPECT_EQ(key().picker_x, 1920);
    EXPECT_EQ(key().picker_y, 1080);
    // The marker's corner lies 20 px left of and above the picked point: 480 - 20 = 460 and 270 -
    // 20 = 250.
    EXPECT_EQ(lv_obj_get_x(ui->chroma_key_picker_cont), 460);
    EXPECT_EQ(lv_obj_get_y(ui->chroma_key_picker_cont), 250);
    EXPECT_TRUE(wait_frames(241, 180, 1)) << "the picked colour is asked for";
    page_chroma_key_picker_from_point(950, 530);
    EXPECT_EQ(key().picker_x, 920 * 3840 / 960) << "limited as a touch is";
    EXPECT_EQ(key().picker_y, 500 * 2160 / 540);
}

// No screen is shown, so the margins must follow from the output size alone. They equal 40 preview
// pixels: 40 * 3840 / 960 = 160, and 40 * 1280 / 960 = 53 after the fraction is dropped.
TEST_F(ChromaKeyOps, MarginsFromTheOutputAlone) {
    const struct {
        int w, h, mx, my;
    } cases[] = {{1920, 1080, 80, 80}, {3840, 2160, 160, 160}, {1280, 720, 53, 53}};
    for (const auto& c : cases) {
        output_size(c.w, c.h);
        page_chroma_key_margins_compute();
        EXPECT_EQ(page_chroma_key_margin_x(), c.mx) << c.w;
        EXPECT_EQ(page_chroma_key_margin_y(), c.my) << c.h;
    }
}

TEST_F(ChromaKeyOps, MarkerPlacements) {
    show(ui->chroma_key_scr);
    const struct {
        int x, y, mx, my;
    } cases[] = {{100, 100, 80, 80}, {-5, 600, -20, 480}, {1000, 0, 900, -20}};
    for (const auto& c : cases) {
        page_chroma_key_marker_place_at(c.x, c.y);
        hx.run(10);
        EXPECT_EQ(lv_obj_get_x(ui->chroma_key_picker_cont), c.mx) << c.x;
        EXPECT_EQ(lv_obj_get_y(ui->chroma_key_picker_cont), c.my) << c.y;
    }
    // The way back, from stored output pixels to the preview: 960 * 960 / 1920 = 480, less 20
    // gives 460.
    key().picker_x = 960;
    key().picker_y = 540;
    page_chroma_key_marker_place();
    hx.run(10);
    EXPECT_EQ(lv_obj_get_x(ui->chroma_key_picker_cont), 460);
    EXPECT_EQ(lv_obj_get_y(ui->chroma_key_picker_cont), 250);
}

// The switch follows the picking state; the picker area is left as it is.
TEST_F(ChromaKeyOps, PickingAndItsSwitch) {
    show(ui->chroma_key_scr);
    page_chroma_key_picking_set(true);
    EXPECT_TRUE(page_chroma_key_picking());
    page_chroma_key_picker_switch_refresh();
    EXPECT_TRUE(lv_obj_has_state(ui->chroma_key_picker_sw, LV_STATE_CHECKED));
    // Setting the state alone does not open the picker area, unlike a tap on the picker button.
    EXPECT_TRUE(lv_obj_has_flag(ui->chroma_key_picker_area_cont, LV_OBJ_FLAG_HIDDEN));
    page_chroma_key_picking_set(false);
    page_chroma_key_picker_switch_refresh();
    EXPECT_FALSE(lv_obj_has_state(ui->chroma_key_picker_sw, LV_STATE_CHECKED));
}

TEST_F(ChromaKeyOps, SwatchShowsTheReferenceColour) {
    show(ui->chroma_key_scr);
    chroma_refer_color_set(0x12, 0x34, 0x56);
    // Painted black first, so the colour read below must come from the refresh. The three
    // components differ, which would expose swapped channels, and the mask drops the alpha byte.
    lv_obj_set_style_bg_color(ui->chroma_key_color_cont, lv_color_hex(0), 0);
    page_chroma_key_swatch_refresh();
    EXPECT_EQ(lv_obj_get_style_bg_color(ui->chroma_key_color_cont, LV_PART_MAIN).full & 0xFFFFFF,
              0x123456u);
}

// Each setter holds its scale, tells the mixer and shows the value.
TEST_F(ChromaKeyOps, DirectSetters) {
    show(ui->chroma_key_scr);
    const struct {
        bool spill;
        // v is limited to 0..100 before scaling: 25 * 32768 / 100 = 8192, while 150 counts as 100
        // and gives 32768.
        int v, shown, mixer;
    } cases[] = {{false, 50, 50, 16384},
                 {false, 150, 100, 32768},
                 {false, -3, 0, 0},
                 {true, 25, 25, 8192},
                 {true, 101, 100, 32768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.spill ? "spill " : "range ") << c.v);
        c.spill ? page_chroma_key_spill_set(c.v) : page_chroma_key_range_set(c.v);
        EXPECT_EQ(c.spill ? page_chroma_key_spill() : page_chroma_key_range(), c.shown);
        EXPECT_EQ(c.spill ? chroma_spill_get() : chroma_range_get(), c.mixer);
        // The widgets named edge show the spill value; smoothing has its own setter and refresh.
        lv_obj_t* slider = c.spill ? ui->chroma_key_edge_slider : ui->chroma_key_range_slider;
        lv_obj_t* label =
            c.spill ? ui->chroma_key_edge_value_label : ui->chroma_key_range_value_label;
        EXPECT_EQ(lv_slider_get_value(slider), c.shown);
        EXPECT_EQ(text(label), std::to_string(c.shown));
    }
}

TEST_F(ChromaKeyOps, SmoothingSetterStepAndRefresh) {
    show(ui->chroma_key_scr);
    page_chroma_key_smooth_set(-300);
    EXPECT_EQ(page_chroma_key_smooth(), kSmoothMin);
    // Set before the capture starts, so only the step's output is examined. 195 + 10 would be 205;
    // the step stops at 200 and reports the limited value.
    page_chroma_key_smooth_set(195);
    testing::internal::CaptureStdout();
    page_chroma_key_smooth_step(1, 10);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("slider set edge smooth =200\r\n"), std::string::npos) << out;
    EXPECT_EQ(page_chroma_key_smooth(), kSmoothMax);
    page_chroma_key_smooth_set(-275);
    // A first argument of 0 steps down: -275 - 10 would be -285, so it stops at -280.
    page_chroma_key_smooth_step(0, 10);
    EXPECT_EQ(page_chroma_key_smooth(), kSmoothMin);

    // Fresh widgets, so the range read below must have been set by the refresh, not by the
    // screen's setup. Null for both is accepted as well.
    lv_obj_t* slider = lv_slider_create(lv_scr_act());
    lv_obj_t* label = lv_label_create(lv_scr_act());
    page_chroma_key_smooth_refresh(slider, label);
    EXPECT_EQ(lv_slider_get_min_value(slider), kSmoothMin);
    EXPECT_EQ(lv_slider_get_max_value(slider), kSmoothMax);
    EXPECT_EQ(lv_slider_get_value(slider), kSmoothMin);
    EXPECT_EQ(text(label), "-280");
    page_chroma_key_smooth_refresh(nullptr, nullptr);
}

TEST_F(ChromaKeyOps, StepSizeByMode) {
    // Modes outside 0 to 2 fall back to a step of 1.
    const int cases[][2] = {{0, 1}, {1, 10}, {2, 20}, {3, 1}, {-1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(page_chroma_key_step_size(c[0]), c[1]) << c[0];
}

TEST_F(ChromaKeyOps, EventsBoundOnlyOnce) {
    show(ui->chroma_key_scr);
    // Loading the screen has already bound the events, so the explicit call must leave the count
    // as it is.
    const size_t before = lvgl_testkit::event_callbacks(ui->chroma_key_range_slider).size();
    page_chroma_key_events_bind_once();
    EXPECT_EQ(lvgl_testkit::event_callbacks(ui->chroma_key_range_slider).size(), before);
}

}  // namespace
