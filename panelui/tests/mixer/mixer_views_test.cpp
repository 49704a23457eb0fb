// Views, layers and picture-in-picture geometry: layouts, the layer being edited, the setters'
// rounding, the layer check and the exact layer messages to the mixer.
#include <gtest/gtest.h>

#include <vector>

#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/mixer_link_fixture.h"

using namespace mixer_testing;

namespace {

// Checks how the edited view's two layers are laid out, selected, checked and sent to the mixer.
// The geometry tests need no mixer: they clear the settings records, set output and input sizes,
// then call the functions on layer states and compare rectangles. The setters, the layer check and
// the senders all work on the view working copy, so a test may write its fields directly and see
// the effect through any of them. The last tests run on the mixer link and compare frames and
// payload bytes. Sizes must be set before a layout is asked for, since the rectangles are worked
// out from them.
struct Rect {
    int x, y, w, h;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

// The window is where the layer lies on the output, held in the scale fields; the crop is the part
// of the source that is shown. The functions under test can change one without the other, so they
// are compared apart.
Rect window_of(const LayerState& s) {
    return {s.scale_x, s.scale_y, s.scale_width, s.scale_height};
}
Rect crop_of(const LayerState& s) {
    return {s.crop_x, s.crop_y, s.crop_width, s.crop_height};
}
// Positions are signed 16-bit and sizes unsigned 16-bit, so a rectangle outside those ranges would
// be changed by the casts.
void set_window(LayerState& s, Rect r) {
    s.scale_x = static_cast<int16_t>(r.x);
    s.scale_y = static_cast<int16_t>(r.y);
    s.scale_width = static_cast<uint16_t>(r.w);
    s.scale_height = static_cast<uint16_t>(r.h);
}

// Layouts and full-screen checks take the output size from slot 0.
void set_output(int w, int h) {
    settings_get()->outputs[0].width = static_cast<uint16_t>(w);
    settings_get()->outputs[0].height = static_cast<uint16_t>(h);
}

void set_input(int i, int w, int h) {
    settings_get()->inputs[i].width = static_cast<uint16_t>(w);
    settings_get()->inputs[i].height = static_cast<uint16_t>(h);
}

// An alpha of 0 counts as a layer that is off. The values go into the working copy, not the
// settings record.
void set_pst_alphas(int a0, int a1) {
    view_working_copy_get()->layer_alpha[0] = static_cast<uint8_t>(a0);
    view_working_copy_get()->layer_alpha[1] = static_cast<uint8_t>(a1);
}

}  // namespace

// Small windows are a third of the output with a margin of 60: in mode 4, x is 1920 - 640 - 60 =
// 1220 and y is 1080 - 360 - 60 = 660. Modes 10 and 200 have no layout of their own and give two
// full windows.
TEST(PipLayout, WindowsOfEveryMode) {
    struct Case {
        int w, h, mode;
        Rect a, b;
    };
    // At 1280 x 720 the margin of 60 stays, so mode 3 has y = 720 - 240 - 60 = 420. The
    // side-by-side windows shrink whole instead: 980 * 2 / 3 gives 653 and 506 * 2 / 3 gives 337,
    // fractions dropped.
    const Rect full{0, 0, 1920, 1080};
    const Case cases[] = {
        {1920, 1080, 0, full, full},
        {1920, 1080, 1, full, {60, 60, 640, 360}},
        {1920, 1080, 2, full, {1220, 60, 640, 360}},
        {1920, 1080, 3, full, {60, 660, 640, 360}},
        {1920, 1080, 4, full, {1220, 660, 640, 360}},
        {1920, 1080, 5, full, {640, 360, 640, 360}},
        {1920, 1080, 6, {40, 286, 900, 506}, {980, 286, 900, 506}},
        {1920, 1080, 7, {980, 286, 900, 506}, {40, 286, 900, 506}},
        {1920, 1080, 8, full, {0, 360, 640, 360}},
        {1920, 1080, 9, full, {1280, 360, 640, 360}},
        {1920, 1080, 10, full, full},
        {1920, 1080, 200, full, full},
        {1280, 720, 3, {0, 0, 1280, 720}, {60, 420, 426, 240}},
        {1280, 720, 6, {26, 190, 600, 337}, {653, 190, 600, 337}},
    };
    settings_records_clear();
    for (const Case& c : cases) {
        set_output(c.w, c.h);
        LayerState a{}, b{};
        a.crop_width = 77;  // crops are left alone
        getPipLayerScale(c.mode, &a, &b);
        EXPECT_EQ(window_of(a), c.a) << c.w << "x" << c.h << " mode " << c.mode;
        EXPECT_EQ(window_of(b), c.b) << c.w << "x" << c.h << " mode " << c.mode;
        EXPECT_EQ(a.crop_width, 77);
    }
}

// Sizes of 1-3 keep the smallest size (4), never 0; negative sizes are 0, never wrapped; values
// beyond the 16-bit fields are held at their ends.
TEST(LayerSelection, SettersRoundTowardZeroToMultiplesOfFour) {
    settings_records_clear();
    view_working_copy_reload();
    // With just layer 0 on, the selected layer is 0 throughout, so setter and getter act on the
    // same layer.
    set_pst_alphas(255, 0);
    struct Case {
        const char* name;
        // Plain function pointers suffice because the lambdas capture nothing; their int casts let
        // getters of different return types share one table.
        void (*set)(int);
        int (*get)();
        int value, stored;
    };
    // Holding at the field's end comes before rounding: 70000 becomes 65535 and then 65532, 40000
    // becomes 32767 and then 32764. The smallest size of 4 applies to widths and heights alone, so
    // a position of -3 becomes 0 while a height of 3 becomes 4.
    const Case cases[] = {
        {"scale x -7", sel_layer_scale_x_set, [] { return int(sel_layer_scale_x_get()); }, -7, -4},
        {"scale x 7", sel_layer_scale_x_set, [] { return int(sel_layer_scale_x_get()); }, 7, 4},
        {"crop y -5", sel_layer_crop_y_set, [] { return int(sel_layer_crop_y_get()); }, -5, -4},
        {"crop x 1023", sel_layer_crop_x_set, [] { return int(sel_layer_crop_x_get()); }, 1023,
         1020},
        {"crop w 1922", sel_layer_crop_w_set, [] { return int(sel_layer_crop_w_get()); }, 1922,
         1920},
        {"crop h 3", sel_layer_crop_h_set, [] { return int(sel_layer_crop_h_get()); }, 3, 4},
        {"crop w 1", sel_layer_crop_w_set, [] { return int(sel_layer_crop_w_get()); }, 1, 4},
        {"crop w 0", sel_layer_crop_w_set, [] { return int(sel_layer_crop_w_get()); }, 0, 0},
        {"scale w -8", sel_layer_scale_w_set, [] { return int(sel_layer_scale_w_get()); }, -8, 0},
        {"scale h -1", sel_layer_scale_h_set, [] { return int(sel_layer_scale_h_get()); }, -1, 0},
        {"scale h 70000", sel_layer_scale_h_set, [] { return int(sel_layer_scale_h_get()); }, 70000,
         65532},
        {"scale x 40000", sel_layer_scale_x_set, [] { return int(sel_layer_scale_x_get()); }, 40000,
         32764},
        {"crop x -40000", sel_layer_crop_x_set, [] { return int(sel_layer_crop_x_get()); }, -40000,
         -32768},
        {"scale y -3", sel_layer_scale_y_set, [] { return int(sel_layer_scale_y_get()); }, -3, 0},
        {"scale w 1083", sel_layer_scale_w_set, [] { return int(sel_layer_scale_w_get()); }, 1083,
         1080},
        {"scale h 361", sel_layer_scale_h_set, [] { return int(sel_layer_scale_h_get()); }, 361,
         360},
    };
    for (const Case& c : cases) {
        c.set(c.value);
        EXPECT_EQ(c.get(), c.stored) << c.name;
    }
}

// The stored choice counts just when both PST layers are on, and any value but 0 then means 1, so
// 5 is stored back as 1. Otherwise the layer states decide and the stored choice falls to 0, even
// where layer 1 is selected.
TEST(LayerSelection, SelectedLayerByLayerStates) {
    struct Case {
        const char* name;
        int pst0, pst1, pgm0, pgm1, stored;
        int selected, stored_after;
    };
    // With no PST layer on, the layer not in use on PGM is taken: PGM layer 0 alone gives 1. With
    // both in use there is no free one and 0 is taken.
    const Case cases[] = {
        {"only PST layer 1 on", 0, 255, 0, 0, 1, 1, 0},
        {"both on, selection 5", 255, 255, 0, 0, 5, 1, 1},
        {"both on, selection 0", 255, 255, 0, 0, 0, 0, 0},
        {"only PST layer 0 on", 255, 0, 0, 0, 1, 0, 0},
        {"none on, PGM layer 0 alone", 0, 0, 255, 0, 1, 1, 0},
        {"none on, both PGM on", 0, 0, 255, 255, 1, 0, 0},
    };
    for (const Case& c : cases) {
        settings_records_clear();
        view_working_copy_reload();
        set_pst_alphas(c.pst0, c.pst1);
        // The PGM alphas come from the settings record's view, while the PST alphas above are in
        // the working copy.
        settings_view_get()->layer_alpha[0] = static_cast<uint8_t>(c.pgm0);
        settings_view_get()->layer_alpha[1] = static_cast<uint8_t>(c.pgm1);
        settings_get()->edit_layer = static_cast<uint8_t>(c.stored);
        // Selecting may rewrite the stored choice, so the stored value is read after it.
        EXPECT_EQ(selected_layer(), c.selected) << c.name;
        EXPECT_EQ(selected_layer_stored(), c.stored_after) << c.name;
    }
}

// Both layers are on with inputs of different sizes, 1920 x 1080 and 1280 x 720, so a crop taken
// from the wrong input shows. Tests change the working copy through v.
class LayerCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        settings_records_clear();
        view_working_copy_reload();
        set_output(1920, 1080);
        set_input(0, 1920, 1080);
        set_input(1, 1280, 720);
        set_pst_alphas(255, 255);
        v = view_working_copy_get();
        v->layers[0].source = 0;
        v->layers[1].source = 1;
    }
    // Sets the mode and its windows together, so that the layer check starts from a mode and
    // windows that agree. Crops are not set.
    void lay_out(int mode) {
        v->pip_mode = static_cast<uint8_t>(mode);
        getPipLayerScale(mode, &v->layers[0], &v->layers[1]);
    }
    ViewSave* v = nullptr;
};

// The check compares the windows with the layouts: a match gives the mode, and a shift of 4 pixels
// is enough to lose it.
TEST_F(LayerCheck, ModeFollowsTheWindows) {
    lay_out(2);
    CheckLayerSettingChange();
    EXPECT_EQ(v->pip_mode, 2);

    v->layers[1].scale_x += 4;  // moved by the user
    CheckLayerSettingChange();
    EXPECT_EQ(v->pip_mode, kPipModeNone);
    EXPECT_EQ(pip_mode_check_result(), kPipModeNone);

    LayerState a{}, b{};
    getPipLayerScale(4, &a, &b);
    // Layer 0 still has its full window from mode 2, which mode 4 uses too, so replacing layer 1's
    // window completes the layout. The mode is found although pip_mode was none.
    set_window(v->layers[1], window_of(b));
    CheckLayerSettingChange();
    EXPECT_EQ(v->pip_mode, 4);
    EXPECT_EQ(v->pip_on, 1);
}

// These modes are kept even when the window fits no layout, where mode 2 in the test above falls
// to none.
TEST_F(LayerCheck, ModesOutsideTheSearchStay) {
    for (int mode : {0, 7, 8, 9, 11}) {
        v->pip_mode = static_cast<uint8_t>(mode);
        set_window(v->layers[1], {4, 8, 12, 16});
        CheckLayerSettingChange();
        EXPECT_EQ(v->pip_mode, mode);
    }
}

TEST_F(LayerCheck, PipFlagAndFullScreenFlags) {
    lay_out(1);
    // lay_out leaves the crop unset, and a layer counts as full screen when its window fills the
    // output and its crop is the whole input, here 1920 x 1080.
    v->layers[0].crop_x = 0;
    v->layers[0].crop_y = 0;
    v->layers[0].crop_width = 1920;
    v->layers[0].crop_height = 1080;
    // With one layer off there is no picture in picture, so the check must clear the flag set by
    // hand below.
    set_pst_alphas(255, 0);
    v->pip_on = 1;
    CheckLayerSettingChange();
    EXPECT_EQ(v->pip_on, 0);
    EXPECT_EQ(layer_fullscreen_flag(0), 1);
    EXPECT_EQ(layer_fullscreen_flag(1), 0);  // a third-size window

    // Four pixels less than the input's width are enough to lose the flag.
    v->layers[0].crop_width = 1916;
    CheckLayerSettingChange();
    EXPECT_EQ(layer_fullscreen_flag(0), 0);

    // Puts the crop back, so that the source is the one thing left that can clear the flag.
    v->layers[0].crop_width = 1920;
    v->layers[0].source = 6;  // not an input
    CheckLayerSettingChange();
    EXPECT_EQ(layer_fullscreen_flag(0), 0);
}

TEST_F(LayerCheck, ResetRectangles) {
    set_pst_alphas(255, 0);
    Live_ResetLayerCenter(0);
    // An upright 9:16 strip in the middle: 1080 * 9 / 16 = 607 wide, starting at (1920 - 607) / 2
    // = 656. The window's width is rounded down to a multiple of four, 604; the crop below keeps
    // 607.
    EXPECT_EQ(window_of(v->layers[0]), (Rect{656, 0, 604, 1080}));
    Live_ResetLayerCenter(1);
    EXPECT_EQ(crop_of(v->layers[0]), (Rect{656, 0, 607, 1080}));

    // With no input width known, the crop falls back to 3840 x 2160, while the window still takes
    // the output's size.
    set_input(0, 0, 1080);
    Live_ResetScaleCropByLayer(0, 2);
    EXPECT_EQ(crop_of(v->layers[0]), (Rect{0, 0, 3840, 2160}));
    EXPECT_EQ(window_of(v->layers[0]), (Rect{0, 0, 1920, 1080}));

    // With picture in picture on, resetting layer 1 gives it the window of the current mode, 3,
    // instead of the full output.
    set_pst_alphas(255, 255);
    v->pip_on = 1;
    v->pip_mode = 3;
    set_window(v->layers[1], {1, 2, 3, 4});
    v->layers[1].crop_width = 99;
    Live_ResetScaleCropByLayer(1, 0);  // window only
    EXPECT_EQ(window_of(v->layers[1]), (Rect{60, 660, 640, 360}));
    EXPECT_EQ(v->layers[1].crop_width, 99);
}

// A layer that already shows its whole input on the whole output keeps its rectangles. Otherwise
// the window becomes the output and the crop the input's size from 0, 0.
TEST_F(LayerCheck, MakeFullscreenUnlessAlreadySo) {
    LayerState& s = v->layers[1];
    set_window(s, {0, 0, 1920, 1080});
    s.crop_x = 0;
    s.crop_y = 0;
    s.crop_width = 1280;
    s.crop_height = 720;
    s.carried_26 = 9;
    layer_make_fullscreen(1, 0);
    EXPECT_EQ(crop_of(s), (Rect{0, 0, 1280, 720}));

    // The crop offset and the window are both moved, so the call below has to restore each of
    // them.
    s.crop_x = 8;
    set_window(s, {4, 4, 100, 100});
    layer_make_fullscreen(1, 0);
    EXPECT_EQ(window_of(s), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(crop_of(s), (Rect{0, 0, 1280, 720}));

    set_input(1, 0, 0);  // a source without a size keeps its crop size
    // 500 is not the size of any input here, so finding it afterwards shows that the width was
    // kept while the position stayed 0, 0.
    s.crop_width = 500;
    layer_make_fullscreen(1, 1);
    EXPECT_EQ(crop_of(s), (Rect{0, 0, 500, 720}));
}

// Crop and window travel as 16-bit values, low byte first: -4 is FC FF and 660 (0x0294) is 94 02.
// Freeze, flip and source follow as single bytes.
TEST_F(MixerLinkTest, LayerMessagesHaveTheirExactBytes) {
    ViewSave* v = view_working_copy_get();
    LayerState& s = v->layers[0];
    s.crop_x = -4;
    s.crop_y = 8;
    s.crop_width = 1920;
    s.crop_height = 1080;
    s.scale_x = 60;
    s.scale_y = 660;
    s.scale_width = 640;
    s.scale_height = 360;
    s.freeze = 1;
    s.hflip = 0;
    s.source = 3;
    v->layer_alpha[0] = 255;
    v->layer_alpha[1] = 0;
    v->layer_alpha_pos[0] = 3;
    v->layer_alpha_pos[1] = 2;

    layer_geometry_send(0);
    layer_states_send();
    pst_layer_input_send(1, 4);
    pgm_layer_input_send(0, 2);
    layer_geometry_send(2);  // no such layer: nothing is sent
    peer.pump();
    const auto frames = peer.received();
    // Stops the test before the indexing below if a frame is absent or the call for layer 2 sent
    // one.
    ASSERT_EQ(frames.size(), 4u);

    EXPECT_EQ(frames[0].frame.cmd, 240);
    EXPECT_EQ(data_of(frames[0]), (Data4{1, 0, 30, 0}));
    std::vector<uint8_t> geometry = {0xFC, 0xFF, 8,    0,    0x80, 0x07, 0x38, 0x04, 60, 0,
                                     0x94, 0x02, 0x80, 0x02, 0x68, 0x01, 1,    0,    3};
    // The 19 bytes of values are filled with zeros to 29; the low byte of their sum makes 30, the
    // length given in d2.
    geometry.resize(29, 0);
    unsigned sum = 0;
    for (uint8_t b : geometry)
        sum += b;
    geometry.push_back(static_cast<uint8_t>(sum));
    EXPECT_EQ(frames[0].payload, geometry);

    EXPECT_EQ(frames[1].frame.cmd, 240);
    EXPECT_EQ(data_of(frames[1]), (Data4{2, 0, 5, 0}));
    // Two alphas, two alpha positions and the sum: 255 + 0 + 3 + 2 = 260, whose low byte is 4.
    EXPECT_EQ(frames[1].payload, (std::vector<uint8_t>{255, 0, 3, 2, 4}));

    EXPECT_EQ(frames[2].frame.cmd, 117);
    // The PST and PGM messages differ in d3, 0 against 1; d1 is the layer and d2 the input.
    EXPECT_EQ(data_of(frames[2]), (Data4{2, 1, 4, 0}));
    EXPECT_EQ(data_of(frames[3]), (Data4{2, 0, 2, 1}));
}

TEST_F(MixerLinkTest, PipModeSetLaysOutSendsAndApplies) {
    settings_get()->outputs[0].width = 1920;
    settings_get()->outputs[0].height = 1080;
    pip_mode_set(3);
    peer.pump();
    const ViewSave* v = view_working_copy_get();
    EXPECT_EQ(v->pip_mode, 3);
    EXPECT_EQ(v->pip_on, 1);
    EXPECT_EQ(v->layer_alpha[0], 255);
    EXPECT_EQ(v->layer_alpha[1], 255);
    EXPECT_EQ(window_of(v->layers[1]), (Rect{60, 660, 640, 360}));

    struct Expect {
        int cmd, d0, d1;
    };
    // Layer states go first, then each layer's geometry, and the apply requests last, so that the
    // mixer holds the new layout when told to use it. The apply request is expected twice.
    const Expect order[] = {{240, 2, 0}, {240, 1, 0}, {240, 1, 1}, {120, 0, 1}, {120, 0, 1}};
    const auto frames = peer.received();
    ASSERT_EQ(frames.size(), 5u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].frame.cmd, order[i].cmd) << i;
        EXPECT_EQ(frames[i].frame.d0, order[i].d0) << i;
        EXPECT_EQ(frames[i].frame.d1, order[i].d1) << i;
    }
    // The apply re-reads and re-checks the layers later.
    const auto states = peer.received(240, 2);
    EXPECT_EQ(states[0].payload[0], 255);
    EXPECT_EQ(states[0].payload[1], 255);
}

TEST_F(MixerLinkTest, LayerStatesQueryAsksBothViewsForBothLayers) {
    layer_states_query();
    // Layer 1 goes out as d1, and a second argument of 3 goes out as d0 0, like the first view.
    layer_state_query(1, 3);
    const auto frames = peer.received(241);
    ASSERT_EQ(frames.size(), 5u);
    const Data4 expected[] = {{0, 0, 0, 0}, {6, 0, 0, 0}, {0, 1, 0, 0}, {6, 1, 0, 0}, {0, 1, 0, 0}};
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(data_of(frames[i]), expected[i]) << i;
}
