// The EFFECT screen's page: the current effect's button pressed, a click selecting its effect,
// a change from elsewhere redrawn at once, and the encoder's focus order.
#include "panelui/app/module_hooks.h"
#include "panelui/gui/pages/page_effect.h"
#include "panelui/mixer/takes.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

class EffectPage : public ScreensTest {
  protected:
    EffectPage() {
        room_hooks_install();
        start_gui(true);
    }
    int pressed_count() {
        int n = 0;
        for (int e = 0; e < kEffectCount; ++e)
            n += lv_obj_has_state(page_effect_button(e), LV_STATE_PRESSED) ? 1 : 0;
        return n;
    }
};

TEST_F(EffectPage, ClickSelectsAndOnlyThatButtonIsPressed) {
    transition_effect_set(2);
    show(ui->effect_scr);
    EXPECT_TRUE(lv_obj_has_state(page_effect_button(2), LV_STATE_PRESSED));
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), page_effect_button(4))
        << "the focus order starts with effect 4";
    lv_event_send(ui->effect_wipe_left_imgbtn, LV_EVENT_CLICKED, nullptr);
    EXPECT_EQ(transition_effect_get(), 7);
    EXPECT_TRUE(lv_obj_has_state(page_effect_button(7), LV_STATE_PRESSED));
    EXPECT_EQ(pressed_count(), 1);
}

TEST_F(EffectPage, ChangesElsewhereShowAtOnceOrAtTheNextLoad) {
    show(ui->effect_scr);
    transition_effect_set(11);  // a front-panel key while the screen is shown
    EXPECT_TRUE(lv_obj_has_state(page_effect_button(11), LV_STATE_PRESSED));
    show(ui->home_scr);
    transition_effect_set(5);
    EXPECT_TRUE(lv_obj_has_state(page_effect_button(11), LV_STATE_PRESSED)) << "not drawn away";
    show(ui->effect_scr);
    EXPECT_TRUE(lv_obj_has_state(page_effect_button(5), LV_STATE_PRESSED));
    EXPECT_EQ(pressed_count(), 1);
}

}  // namespace

namespace {

class EffectFocus : public ScreensTest {
  protected:
    EffectFocus() {
        room_hooks_install();
        start_gui(true);
    }
};

// The main encoder walks the effects in the screen's order, then the back button, and wraps.
TEST_F(EffectFocus, EncoderWalksTheEffectsInOrder) {
    show(ui->effect_scr);
    const int order[] = {4, 3, 1, 0, 14, 13, 5, 11, 6, 2, 8, 7, 9, 10, 12};
    lv_group_t* g = lv_group_get_default();
    for (int effect : order) {
        EXPECT_EQ(lv_group_get_focused(g), page_effect_button(effect)) << effect;
        hx.turn(1);
        hx.run(60);
    }
    EXPECT_EQ(lv_group_get_focused(g), ui->effect_back_btn);
    hx.turn(1);
    hx.run(60);
    EXPECT_EQ(lv_group_get_focused(g), page_effect_button(4)) << "wraps";
}

TEST_F(EffectFocus, StoredEffectAbove14LeavesEveryButtonReleased) {
    settings_get()->transition_effect = 20;
    show(ui->effect_scr);
    for (int e = 0; e < kEffectCount; ++e)
        EXPECT_FALSE(lv_obj_has_state(page_effect_button(e), LV_STATE_PRESSED)) << e;
}

}  // namespace
