// The style presets nothing calls yet: the colours by state, the shared focus style and the
// background picture.
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

// Each test starts with a plain object on the active screen. text_rgb and bg_rgb read whatever obj
// currently points to, so a test that swaps in a new object must assign it to obj before calling
// them.
class GuiStyles : public ScreensTest {
  protected:
    // Plain objects: a button would join the default group and take the focus.
    GuiStyles() { obj = lv_obj_create(lv_scr_act()); }
    // Puts the state on, reads the colour LVGL resolves for it and takes the state off again, so
    // the next read starts from the same object. LV_STATE_DEFAULT is 0, so adding and clearing it
    // changes nothing. The mask drops the top byte, which leaves a value comparable with 0xRRGGBB.
    uint32_t text_rgb(lv_state_t state) {
        lv_obj_add_state(obj, state);
        const uint32_t c = lv_obj_get_style_text_color(obj, LV_PART_MAIN).full & 0xFFFFFF;
        lv_obj_clear_state(obj, state);
        return c;
    }
    uint32_t bg_rgb(lv_state_t state) {
        lv_obj_add_state(obj, state);
        const uint32_t c = lv_obj_get_style_bg_color(obj, LV_PART_MAIN).full & 0xFFFFFF;
        lv_obj_clear_state(obj, state);
        return c;
    }
    lv_obj_t* obj;
};

TEST_F(GuiStyles, ColourPresetsByState) {
    constexpr uint32_t kGreen = 0x2FDA64, kWhite = 0xFFFFFF, kGrey = 0x292929;
    struct Case {
        const char* name;
        void (*preset)(lv_obj_t*);
        lv_state_t state;
        uint32_t text, bg;
    } cases[] = {
        {"green on white, default", gui_style_green_on_white, LV_STATE_DEFAULT, kGreen, kWhite},
        {"green on white, focused", gui_style_green_on_white, LV_STATE_FOCUSED, kGreen, kWhite},
        {"green on grey", gui_style_green_on_grey, LV_STATE_DEFAULT, kGreen, kGrey},
        {"checked green", gui_style_checked_green, LV_STATE_CHECKED, kGreen, kWhite},
    };
    for (const Case& c : cases) {
        // A fresh object for each case: on a shared one, a style left by the preset before could
        // supply the colour this case expects.
        obj = lv_obj_create(lv_scr_act());
        c.preset(obj);
        EXPECT_EQ(text_rgb(c.state), c.text) << c.name;
        EXPECT_EQ(bg_rgb(c.state), c.bg) << c.name;
    }
    obj = lv_obj_create(lv_scr_act());
    gui_style_checked_green(obj);
    EXPECT_NE(text_rgb(LV_STATE_DEFAULT), kGreen) << "only the checked state is green";
    gui_style_green_on_white(nullptr);  // no widget: nothing happens
}

TEST_F(GuiStyles, SharedFocusStyleFramesFocusedAndFocusKeyOnly) {
    gui_style_focus_shared_add(obj);
    lv_obj_t* other = lv_obj_create(lv_scr_act());
    gui_style_focus_shared_add(other);  // one style record serves every widget
    // The style is already added here, but without a focus state it must not draw a border.
    EXPECT_EQ(lv_obj_get_style_border_width(obj, LV_PART_MAIN), 0);
    // The states are set one at a time, so each has to bring the frame by itself.
    for (lv_state_t state : {LV_STATE_FOCUSED, LV_STATE_FOCUS_KEY}) {
        lv_obj_add_state(other, state);
        EXPECT_EQ(lv_obj_get_style_border_width(other, LV_PART_MAIN), 5) << state;
        EXPECT_EQ(lv_obj_get_style_border_color(other, LV_PART_MAIN).full & 0xFFFFFF, 0x2FDA64u);
        lv_obj_clear_state(other, state);
    }
}

TEST_F(GuiStyles, BackgroundPictureTakesThePicturesSourceNotTheObject) {
    lv_obj_t* picture = gui_bg_picture_set(obj, &img_radio_on);
    ASSERT_NE(picture, nullptr);
    // The picture becomes a sibling of obj on the screen, not a child of it.
    EXPECT_EQ(lv_obj_get_parent(picture), lv_scr_act());
    EXPECT_EQ(lv_img_get_src(picture), &img_radio_on);
    EXPECT_EQ(lv_obj_get_style_bg_img_src(obj, LV_PART_MAIN), &img_radio_on);
    // Without a source there is no picture to make, and the caller gets null.
    EXPECT_EQ(gui_bg_picture_set(obj, nullptr), nullptr);
}

}  // namespace
