// The common frame and the base style recipes: transparency, plates, frame offsets and that a
// recipe sets exactly its properties.
#include <set>

#include "panelui/gui/screens/fonts.h"
#include "panelui/gui/screens/screen_recipes.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

using ScreenFrameTest = ScreensTest;

// Checks what the screens share: where the frame puts its labels, which pixels stay see-through
// over the video, and which style properties each recipe sets. Pixels are read from the rendered
// frame as ARGB, with this helper taking the top byte, so 0 is transparent and 255 opaque. The
// recipe test needs no drawing: it applies each recipe to a new widget and compares the local
// properties found with a complete expected set.
uint32_t alpha(uint32_t argb) {
    return argb >> 24;
}

TEST_F(ScreenFrameTest, HeaderChildrenStandEightPixelsInsideTheFrameBorder) {
    start_gui();
    struct Case {
        const char* screen;
        lv_obj_t* preview;
        lv_obj_t* in6;  // null on the home screen, whose frame has no IN 5 and IN 6
    } cases[] = {{"home", ui->home_preview_label, nullptr},
                 {"output", ui->output_preview_label, ui->output_in6_label},
                 {"record_config", ui->record_config_preview_label, ui->record_config_in6_label},
                 {"input", ui->input_preview_label, ui->input_in6_label}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        // The position is absolute and has to be the same on the four screens. The width counts
        // both edge pixels, so 186 from x 386 ends at 571.
        lv_area_t a = area(c.preview);
        EXPECT_EQ(a.x1, 386);
        EXPECT_EQ(a.y1, 498);
        EXPECT_EQ(lv_area_get_width(&a), 186);
        // Skips the home screen, which has no such label to measure.
        if (c.in6) {
            a = area(c.in6);
            EXPECT_EQ(a.x1, 645);
            EXPECT_EQ(a.y1, 1034);
        }
    }
}

TEST_F(ScreenFrameTest, WhereNoWidgetDrawsTheOverlayStaysTransparent) {
    // A screen without widgets has to leave the whole frame transparent. It is shown before
    // start_gui(), so none of the interface's own screens are involved yet.
    lv_obj_t* bare = nullptr;
    screen_kit::screen(bare);
    show(bare);
    // An ASSERT ends the test at the first pixel that is not transparent, where an EXPECT would
    // report each one.
    for (uint32_t px : hx.frame())
        ASSERT_EQ(alpha(px), 0u);

    start_gui();
    show(ui->output_scr);
    EXPECT_EQ(alpha(hx.pixel(300, 200)), 0u) << "inside the preview window";
    EXPECT_EQ(alpha(hx.pixel(1500, 300)), 0u) << "inside the programme window";
    EXPECT_EQ(alpha(hx.pixel(2, 2)), 255u) << "the frame border";
    // The mask removes the alpha byte, which was checked above, and leaves the grey of the border.
    EXPECT_EQ(hx.pixel(2, 2) & 0xFFFFFF, 0x808080u);
}

TEST_F(ScreenFrameTest, VideoLabelsSitOnTranslucentPlates) {
    start_gui();
    show(ui->output_scr);
    // The left end of the PREVIEW label is plate only: black at opacity 160.
    uint32_t px = hx.pixel(388, 500);
    // Blending may round, so an opacity of 160 is accepted from 159 to 161.
    EXPECT_NEAR((int)alpha(px), 160, 1);
    EXPECT_EQ(px & 0xFFFFFF, 0u);
    show(ui->home_scr);
    px = hx.pixel(152, 745);  // left end of the HDMI 1 name, over nothing else
    EXPECT_NEAR((int)alpha(px), 160, 1);
}

// Every local property set on `obj` for `selector`.
std::set<lv_style_prop_t> local_props(lv_obj_t* obj, lv_style_selector_t selector) {
    std::set<lv_style_prop_t> props;
    // Each built-in property is asked for in turn, from 1 because LVGL keeps 0 for the invalid
    // property. The value is dropped, since only its being set counts.
    for (lv_style_prop_t p = 1; p < _LV_STYLE_LAST_BUILT_IN_PROP; ++p) {
        lv_style_value_t v;
        // LV_RES_OK means that the object's own local style for exactly this selector holds the
        // property. What the theme supplies is not found this way.
        if (lv_obj_get_local_style_prop(obj, p, &v, selector) == LV_RES_OK) props.insert(p);
    }
    return props;
}

TEST_F(ScreenFrameTest, RecipesSetExactlyTheirProperties) {
    lv_obj_t* scr = lv_scr_act();
    const std::set<lv_style_prop_t> pads = {LV_STYLE_PAD_TOP, LV_STYLE_PAD_BOTTOM,
                                            LV_STYLE_PAD_LEFT, LV_STYLE_PAD_RIGHT};
    // The set is taken by value, so the one passed in stays as it was: imgbtn_state is padded here
    // for the normal state and used again unpadded for pressed and checked.
    auto with_pads = [&](std::set<lv_style_prop_t> s) {
        s.insert(pads.begin(), pads.end());
        return s;
    };
    struct Case {
        const char* name;
        lv_obj_t* obj;
        lv_style_selector_t selector;
        std::set<lv_style_prop_t> props;
    };
    lv_obj_t* label = lv_label_create(scr);
    screen_kit::base_style_label(label, 0xFFFFFF, &font_ui_32);
    lv_obj_t* btn = lv_btn_create(scr);
    screen_kit::base_style_btn(btn, 90, 0xFFFFFF, &font_ui_40);
    // This button gets the same recipe as btn with btn_bg on top, so the two sets differ by just
    // what btn_bg adds, the background colour and the gradient direction.
    lv_obj_t* coloured = lv_btn_create(scr);
    screen_kit::base_style_btn(coloured, 90, 0xFFFFFF, &font_ui_40);
    screen_kit::btn_bg(coloured, 0x292929);
    lv_obj_t* panel = lv_obj_create(scr);
    screen_kit::base_style_panel(panel, 0x2195F6, 0x3F3F3F);
    lv_obj_t* imgbtn = lv_imgbtn_create(scr);
    screen_kit::base_style_imgbtn(imgbtn, &font_ui_12);
    lv_obj_t* line = lv_line_create(scr);
    screen_kit::base_style_line(line, 0x808080);
    lv_obj_t* sw = lv_switch_create(scr);
    screen_kit::base_style_switch(sw);
    const std::set<lv_style_prop_t> btn_props = with_pads(
        {LV_STYLE_BG_OPA, LV_STYLE_BORDER_WIDTH, LV_STYLE_SHADOW_WIDTH, LV_STYLE_RADIUS,
         LV_STYLE_TEXT_COLOR, LV_STYLE_TEXT_FONT, LV_STYLE_TEXT_OPA, LV_STYLE_TEXT_ALIGN});
    std::set<lv_style_prop_t> coloured_props = btn_props;
    coloured_props.insert({LV_STYLE_BG_COLOR, LV_STYLE_BG_GRAD_DIR});
    const std::set<lv_style_prop_t> imgbtn_state = {LV_STYLE_TEXT_COLOR, LV_STYLE_TEXT_FONT,
                                                    LV_STYLE_IMG_OPA, LV_STYLE_TEXT_OPA,
                                                    LV_STYLE_SHADOW_WIDTH};
    // The normal state also carries the padding and the text alignment; pressed and checked set
    // the five shared properties and no more.
    std::set<lv_style_prop_t> imgbtn_main = with_pads(imgbtn_state);
    imgbtn_main.insert(LV_STYLE_TEXT_ALIGN);
    const std::set<lv_style_prop_t> knob = {LV_STYLE_BG_OPA, LV_STYLE_BG_COLOR,
                                            LV_STYLE_BG_GRAD_DIR, LV_STYLE_BORDER_WIDTH,
                                            LV_STYLE_RADIUS};

    // Selector 0 is the main part in its default state; the others name a part, a state or both.
    // The empty set for the unchecked indicator requires that the recipe sets nothing there, which
    // leaves its look to the theme.
    const Case cases[] = {
        {"label", label, 0,
         with_pads({LV_STYLE_BORDER_WIDTH, LV_STYLE_RADIUS, LV_STYLE_TEXT_COLOR, LV_STYLE_TEXT_FONT,
                    LV_STYLE_TEXT_OPA, LV_STYLE_TEXT_LETTER_SPACE, LV_STYLE_TEXT_LINE_SPACE,
                    LV_STYLE_TEXT_ALIGN, LV_STYLE_BG_OPA, LV_STYLE_SHADOW_WIDTH})},
        {"button without a colour: no gradient either", btn, 0, btn_props},
        {"button with a colour", coloured, 0, coloured_props},
        {"panel", panel, 0,
         with_pads({LV_STYLE_BORDER_WIDTH, LV_STYLE_BORDER_OPA, LV_STYLE_BORDER_COLOR,
                    LV_STYLE_BORDER_SIDE, LV_STYLE_RADIUS, LV_STYLE_BG_OPA, LV_STYLE_BG_COLOR,
                    LV_STYLE_BG_GRAD_DIR, LV_STYLE_SHADOW_WIDTH})},
        {"image button", imgbtn, 0, imgbtn_main},
        {"image button pressed", imgbtn, LV_STATE_PRESSED, imgbtn_state},
        {"image button checked", imgbtn, LV_STATE_CHECKED, imgbtn_state},
        {"line", line, 0, {LV_STYLE_LINE_WIDTH, LV_STYLE_LINE_COLOR, LV_STYLE_LINE_OPA}},
        {"switch",
         sw,
         0,
         {LV_STYLE_BG_OPA, LV_STYLE_BG_COLOR, LV_STYLE_BG_GRAD_DIR, LV_STYLE_BORDER_WIDTH,
          LV_STYLE_RADIUS, LV_STYLE_SHADOW_WIDTH}},
        {"switch indicator checked",
         sw,
         LV_PART_INDICATOR | LV_STATE_CHECKED,
         {LV_STYLE_BG_OPA, LV_STYLE_BG_COLOR, LV_STYLE_BG_GRAD_DIR, LV_STYLE_BORDER_WIDTH}},
        {"switch knob", sw, LV_PART_KNOB, knob},
        {"switch knob focused", sw, LV_PART_KNOB | LV_STATE_FOCUSED, knob},
        {"switch indicator unchecked: theme", sw, LV_PART_INDICATOR, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole sets are compared, so an extra property fails as surely as a missing one. A
        // property added to a recipe needs its entry in the table.
        EXPECT_EQ(local_props(c.obj, c.selector), c.props);
    }
}

}  // namespace
