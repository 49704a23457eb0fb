// The view accessors that nothing in the program calls yet: PGM alphas with their error lines,
// the PGM enable setter, which inputs are on an enabled layer, and the stored PIP mode.
#include "panelui/mixer/view_layer_queries.h"

#include <gtest/gtest.h>

#include <string>

#include "panelui/runtime/user_setting.h"
#include "panelui/video/video_format.h"

namespace {

// Checks the layer, input and PIP queries against view records that the tests fill by hand. SetUp
// clears the settings records, reloads the working copy and only then takes the two pointers, so
// every test starts from the same state. The tests write alphas and sources straight through these
// pointers and expect the queries to see them at once, which holds only while the queries read
// these same records.
class ViewLayerQueries : public ::testing::Test {
  protected:
    void SetUp() override {
        settings_records_clear();
        view_working_copy_reload();
        pgm = settings_view_get();
        pst = view_working_copy_get();
    }
    ViewSave* pgm = nullptr;
    ViewSave* pst = nullptr;
};

TEST_F(ViewLayerQueries, PgmAlphaGettersAndTheirErrorLines) {
    pgm->layer_alpha[0] = 200;
    pgm->layer_alpha[1] = 7;
    pgm->layer_alpha_pos[0] = 3;
    pgm->layer_alpha_pos[1] = 2;
    struct Case {
        int layer, alpha, pos;
        const char* printed;
    } const cases[] = {
        {0, 200, 3, ""},
        {1, 7, 2, ""},
        {2, 0, 0, "GetLayerAlpha(2) error\r\nGetLayerAlphaPos(2) error\r\n"},
        {-1, 0, 0, "GetLayerAlpha(-1) error\r\nGetLayerAlphaPos(-1) error\r\n"},
    };
    // One capture spans both getters, so the expected text also fixes their order: the alpha line,
    // then the position line. A layer outside 0 and 1 reads as 0 and prints one line per getter,
    // while a valid layer prints nothing.
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(pgm_layer_alpha_get(c.layer), c.alpha) << c.layer;
        EXPECT_EQ(pgm_layer_alpha_pos_get(c.layer), c.pos) << c.layer;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
    EXPECT_EQ(layer_fixed_value_get(0), 53);
    EXPECT_EQ(layer_fixed_value_get(1), 53);
    EXPECT_EQ(layer_fixed_value_get(2), 0);
}

TEST_F(ViewLayerQueries, PgmEnableAndBothOff) {
    pgm_layer_enable_set(0, 0);
    pgm_layer_enable_set(1, 0);
    EXPECT_TRUE(pgm_layers_both_off());
    // Enabling stores full alpha and not the argument: 3 becomes 255. One layer on is enough to
    // end the both-off state.
    pgm_layer_enable_set(1, 3);
    EXPECT_EQ(pgm->layer_alpha[1], 255);
    EXPECT_FALSE(pgm_layers_both_off());
    pgm_layer_enable_set(2, 1);  // no such layer: nothing changes
    EXPECT_EQ(pgm->layer_alpha[0], 0);
}

TEST_F(ViewLayerQueries, InputOnAnEnabledLayerOfEitherView) {
    pgm->layers[0].source = 2;
    pgm->layers[1].source = 4;
    pgm->layer_alpha[0] = 255;
    pgm->layer_alpha[1] = 0;  // input 4's layer is off
    pst->layers[0].source = 1;
    pst->layers[1].source = 4;
    pst->layer_alpha[0] = 0;
    pst->layer_alpha[1] = 255;
    struct Case {
        int input;
        bool on_pgm, on_pst;
    } const cases[] = {{2, true, false}, {4, false, true}, {1, false, false}, {0, false, false}};
    // An input counts only where a layer has it as source and that layer's alpha is not 0. Input 4
    // is a source in both views but is on only in PST, input 1 sits on a PST layer at alpha 0, and
    // input 0 is on no layer.
    for (const Case& c : cases) {
        EXPECT_EQ(input_on_pgm_layer(c.input), c.on_pgm) << c.input;
        EXPECT_EQ(input_on_pst_layer(c.input), c.on_pst) << c.input;
    }
}

TEST_F(ViewLayerQueries, InputHasAFormatUnlessNoInput) {
    settings_get()->inputs[0].format_id = 10;
    settings_get()->inputs[1].format_id = kFormatNoInput;
    settings_get()->inputs[2].format_id = 124;
    EXPECT_TRUE(input_has_format(0));
    EXPECT_FALSE(input_has_format(1));
    EXPECT_TRUE(input_has_format(2));
    // Indexes 6 and -1 answer false as well, though the test stored no format for them.
    EXPECT_FALSE(input_has_format(6));
    EXPECT_FALSE(input_has_format(-1));
}

TEST_F(ViewLayerQueries, StoredPipModeIsTheRawByte) {
    // Unlike pip_mode_get, the stored mode reads as stored even with a layer off.
    pst->layer_alpha[1] = 0;
    // The store writes to the working copy, not to the PGM record.
    pip_mode_store(7);
    EXPECT_EQ(pst->pip_mode, 7);
    EXPECT_EQ(pip_mode_stored_get(), 7);
}

}  // namespace
