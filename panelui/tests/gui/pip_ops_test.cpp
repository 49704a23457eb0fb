// The PIP pages' operations that no widget or key reaches yet, against the fake mixer peer: the
// four queries alone, the source size of the edited layer, the decreases that send nothing and
// the refresh without restyling; the size keys' ratio.
#include <string>

#include "panelui/gui/pages/page_pip.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/page_mixer_fixture.h"

namespace {

class PipOps : public PageMixerTest {
  protected:
    PipOps() {
        output_size(1920, 1080);
        view_working_copy_get()->layer_alpha[0] = kLayerOn;
        view_working_copy_get()->layer_alpha[1] = 0;
        peer.clear_received();
    }
    static LayerState& layer0() { return *pst_layer_state(0); }
    std::string text(lv_obj_t* label) { return lv_label_get_text(label); }
};

TEST_F(PipOps, QueriesAlone) {
    page_pip_queries_send();
    EXPECT_TRUE(wait_frames(241, 9, 1));
    EXPECT_TRUE(wait_frames(116, 1, 1));
    EXPECT_TRUE(wait_frames(241, 10, 2));
}

TEST_F(PipOps, SourceSizeOfTheEditedLayer) {
    InputFormatSlot& in = settings_get()->inputs[layer0().source];
    in.width = 0;
    in.height = 0;
    EXPECT_EQ(page_pip_adjust_source_width(), 1920) << "no size reported";
    EXPECT_EQ(page_pip_adjust_source_height(), 1080);
    in.width = 1280;
    in.height = 720;
    EXPECT_EQ(page_pip_adjust_source_width(), 1280);
    EXPECT_EQ(page_pip_adjust_source_height(), 720);
}

// Each decrease changes its rectangle of the mode, holds its floor and redraws the label; nothing
// reaches the mixer.
TEST_F(PipOps, DecreasesSendNothing) {
    show(ui->pip_adjust_scr);
    struct Case {
        int crop;
        PipQuantity quantity;
        int (*get)();
        void (*set)(int);
        int start, step, expected;
    };
    const Case cases[] = {
        {1, PipQuantity::Width, [] { return int{sel_layer_crop_w_get()}; }, sel_layer_crop_w_set,
         100, 20, 80},
        {1, PipQuantity::Height, [] { return int{sel_layer_crop_h_get()}; }, sel_layer_crop_h_set,
         200, 40, 160},
        {1, PipQuantity::X, [] { return int{sel_layer_crop_x_get()}; }, sel_layer_crop_x_set, 8, 12,
         0},
        {1, PipQuantity::Y, [] { return int{sel_layer_crop_y_get()}; }, sel_layer_crop_y_set, 52,
         12, 40},
        {0, PipQuantity::Width, [] { return int{sel_layer_scale_w_get()}; }, sel_layer_scale_w_set,
         640, 40, 600},
        {0, PipQuantity::Height, [] { return int{sel_layer_scale_h_get()}; }, sel_layer_scale_h_set,
         360, 40, 320},
        {0, PipQuantity::X, [] { return int{sel_layer_scale_x_get()}; }, sel_layer_scale_x_set, 100,
         40, 60},
        {0, PipQuantity::Y, [] { return int{sel_layer_scale_y_get()}; }, sel_layer_scale_y_set, 8,
         40, 0},
    };
    peer.clear_received();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "crop " << c.crop << " from " << c.start);
        page_pip_adjust_mode_set(c.crop);
        c.set(c.start);
        page_pip_adjust_decrease(c.quantity, c.step);
        EXPECT_EQ(c.get(), c.expected);
        const bool size = c.quantity == PipQuantity::Width || c.quantity == PipQuantity::Height;
        int a, b;
        if (size) {
            a = c.crop ? sel_layer_crop_w_get() : sel_layer_scale_w_get();
            b = c.crop ? sel_layer_crop_h_get() : sel_layer_scale_h_get();
        } else {
            a = c.crop ? sel_layer_crop_x_get() : sel_layer_scale_x_get();
            b = c.crop ? sel_layer_crop_y_get() : sel_layer_scale_y_get();
        }
        EXPECT_EQ(
            text(size ? ui->pip_adjust_size_value_label : ui->pip_adjust_position_value_label),
            std::to_string(a) + "," + std::to_string(b));
    }
    page_pip_queries_send();  // sent after anything the decreases might have sent
    ASSERT_TRUE(wait_frames(241, 10, 2));
    EXPECT_TRUE(peer.received(240).empty()) << "no geometry sent";
    EXPECT_TRUE(peer.received(120, 0).empty()) << "nothing applied";
}

TEST(PipAdjustRatio, NeverDividesByAZeroSize) {
    struct Row {
        int height, width, shape_height, shape_width;
        float ratio;
    };
    const Row rows[] = {
        {1080, 1920, 720, 1280, 0.5625f},  // the rectangle's own shape
        {4, 4, 1080, 1920, 1.0f},          // the smallest crop
        {360, 0, 1080, 1920, 0.5625f},     // no width: the shape given
        {0, 640, 720, 1280, 0.5625f},      // no height
        {0, 0, 0, 0, 1.0f},                // nothing to go by
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(page_pip_adjust_ratio(r.height, r.width, r.shape_height, r.shape_width),
                        r.ratio)
            << r.height << "/" << r.width;
}

// A crop shrunk to its smallest size keeps a size the next key can work from; a view that
// brought a crop of width 0 is resized in the source's shape.
TEST_F(PipOps, SizeKeysOnTheSmallestCrop) {
    show(ui->pip_adjust_scr);
    page_pip_adjust_mode_set(1);
    sel_layer_crop_x_set(0);
    sel_layer_crop_y_set(0);
    sel_layer_crop_w_set(8);
    sel_layer_crop_h_set(8);
    for (int i = 0; i < 3; ++i)
        page_pip_adjust_size_down(1, 4);
    EXPECT_EQ(sel_layer_crop_w_get(), 4);
    EXPECT_EQ(sel_layer_crop_h_get(), 4);
    page_pip_adjust_size_up(1, 4);
    EXPECT_EQ(sel_layer_crop_w_get(), 8);
    EXPECT_EQ(sel_layer_crop_h_get(), 8);
    layer0().crop_width = 0;
    layer0().crop_height = 100;
    page_pip_adjust_size_up(1, 400);
    EXPECT_EQ(sel_layer_crop_w_get(), 400);
    EXPECT_EQ(sel_layer_crop_h_get(), 224) << "400 x 1080 / 1920, to a multiple of 4";
}

// The layer button and labels redrawn; the focus group and the focus stay.
TEST_F(PipOps, RefreshWithoutRestyling) {
    show(ui->pip_adjust_scr);
    lv_group_t* g = lv_group_get_default();
    lv_group_focus_obj(ui->pip_adjust_scale_btn);
    const uint32_t members = lv_group_get_obj_count(g);
    layer0().scale_x = 12;
    layer0().scale_y = 36;
    page_pip_adjust_refresh();
    EXPECT_EQ(text(ui->pip_adjust_position_value_label), "12,36");
    EXPECT_EQ(lv_group_get_obj_count(g), members);
    EXPECT_EQ(lv_group_get_focused(g), ui->pip_adjust_scale_btn);
    EXPECT_EQ(page_pip_adjust_key_up(7), 7);
    EXPECT_EQ(page_pip_adjust_key_down(-3), -3);
}

}  // namespace
