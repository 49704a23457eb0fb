// The EFFECT and VIEWS pages' operations that no widget or key reaches yet, against the fake mixer
// peer: the two queries alone, a button pressed by table position, the Confirm/Cancel group and
// the save of a view with its picture and highlight.
#include <string>

#include "panelui/gui/pages/page_effect.h"
#include "panelui/gui/pages/page_views.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/tests/support/page_mixer_fixture.h"

namespace {

using EffectOps = PageMixerTest;

TEST_F(EffectOps, QueryAsksTheMixer) {
    page_effect_query();
    EXPECT_TRUE(wait_frames(120, 7, 1));
}

// By table position; the other buttons keep their state, positions outside 0-14 do nothing.
TEST_F(EffectOps, ButtonPressedByPosition) {
    show(ui->effect_scr);
    page_effect_btns_reset();
    page_effect_btn_press(3);
    page_effect_btn_press(14);
    page_effect_btn_press(15);
    page_effect_btn_press(-1);
    for (int e = 0; e < kEffectCount; ++e)
        EXPECT_EQ(lv_obj_has_state(page_effect_button(e), LV_STATE_PRESSED), e == 3 || e == 14)
            << e;
}

class ViewsOps : public PageMixerTest {
  protected:
    ViewsOps() {
        for (int v = 0; v < kStoredViews; ++v)
            view_empty_flag_set(v, 1);
    }
    lv_obj_t* slot(int n) { return field("views_slot_" + std::to_string(n + 1) + "_imgbtn"); }
};

TEST_F(ViewsOps, QueryAsksTheMixer) {
    page_view_query();
    EXPECT_TRUE(wait_frames(104, 25, 1));
}

// The group alone: the panel stays as it is.
TEST_F(ViewsOps, ConfirmCancelGroup) {
    show(ui->views_scr);
    page_view_confirm_group();
    lv_group_t* g = lv_group_get_default();
    EXPECT_EQ(lv_group_get_obj_count(g), 2u);
    EXPECT_EQ(lv_group_get_focused(g), ui->views_save_confirm_btn);
    EXPECT_EQ(lv_obj_get_group(ui->views_save_cancel_btn), g);
    EXPECT_EQ(lv_obj_get_group(ui->views_slot_1_imgbtn), nullptr);
    EXPECT_FALSE(page_view_confirm_is_shown());
}

TEST_F(ViewsOps, SaveAndShow) {
    show(ui->views_scr);
    page_view_save_and_show(6);
    EXPECT_EQ(view_is_empty(6), 0);
    EXPECT_TRUE(wait_frames(104, 26, 1));
    EXPECT_EQ(lv_imgbtn_get_src_middle(slot(6), LV_IMGBTN_STATE_RELEASED), &img_views_7_green);
    EXPECT_TRUE(lv_obj_has_state(slot(current_view_get()), LV_STATE_PRESSED));

    peer.clear_received();
    page_view_save_and_show(10);
    page_view_save_and_show(-1);
    page_view_query();  // a frame that must come after anything the two calls sent
    ASSERT_TRUE(wait_frames(104, 25, 1));
    EXPECT_TRUE(peer.received(104, 26).empty()) << "no slot outside 0-9 is stored";
}

}  // namespace
