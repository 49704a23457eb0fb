// The home, SETTINGS and INPUT panels as their pages show them: once a panel is up, no mark, icon
// or chevron on it stops a tap meant for the row or button under it, the caption rows that only
// name what stands beside them take no tap, and what the page hides is hidden.
#include <string>
#include <vector>

#include "panelui/gui/pages/page_home.h"
#include "panelui/tests/support/click_through.h"
#include "panelui/tests/support/page_peers_fixture.h"

namespace {

void load(ScreenSet* ui, lv_obj_t* scr) {
    (void)ui;
    lv_disp_load_scr(scr);
}

// Sends the event alone: the handlers on the object run, but the LVGL group keeps its own focused
// object.
void focus(lv_obj_t* obj) {
    lv_event_send(obj, LV_EVENT_FOCUSED, nullptr);
}

// The event goes straight to the object without a hit test, so a picture lying over the button
// cannot keep the panel from opening.
void click_item(lv_obj_t* obj) {
    lv_event_send(obj, LV_EVENT_CLICKED, nullptr);
}

// A pointer to member lets the static case table name a button before any ScreenSet exists; it is
// resolved here, on the set of the running test.
void setting_item(ScreenSet* ui, lv_obj_t* ScreenSet::*item) {
    load(ui, ui->setting_scr);
    focus(ui->*item);
}

// With `enter` false the item is only focused, which must already show its panel; with true it is
// clicked as well, to check the panel once entered.
void input_item(ScreenSet* ui, lv_obj_t* ScreenSet::*item, bool enter) {
    load(ui, ui->input_scr);
    focus(ui->*item);
    if (enter) click_item(ui->*item);
}

// Panels and widgets are held as field names because the table is built before the test's screens;
// the test looks them up with field(). `name` becomes part of the test's name, so it must be
// unique and use only letters, digits and underscores.
struct PanelCase {
    const char* name;
    void (*open)(ScreenSet* ui);  // the page's own way of showing the panel
    const char* panel;
    std::vector<const char*> no_tap;  // shown but taking no tap
    // Each must carry the hidden flag itself; lying in a hidden parent is not enough.
    std::vector<const char*> hidden;
};

// An empty list only skips its own loop; that the panel is shown and that no picture blocks its
// buttons is checked for every case.
const PanelCase kCases[] = {
    {"home_menu_panel_2",
     [](ScreenSet* ui) {
         load(ui, ui->home_scr);
         page_main_menu_key_menu(2);
     },
     "home_menu_2_cont",
     {},
     {"home_menu_1_cont"}},
    {"setting_language",
     [](ScreenSet* ui) { setting_item(ui, &ScreenSet::setting_language_item_btn); },
     "setting_language_cont",
     {"setting_english_radio_img", "setting_chinese_radio_img"},
     {}},
    {"setting_version",
     [](ScreenSet* ui) { setting_item(ui, &ScreenSet::setting_version_item_btn); },
     "setting_version_cont",
     {},
     {}},
    {"setting_cloud_offline",
     [](ScreenSet* ui) { setting_item(ui, &ScreenSet::setting_cloud_item_btn); },
     "setting_cloud_cont",
     {},
     {"setting_cloud_code_cont", "setting_cloud_bound_cont"}},
    {"setting_ip",
     [](ScreenSet* ui) { setting_item(ui, &ScreenSet::setting_ip_item_btn); },
     "setting_ip_cont",
     {"setting_ip_row_btn", "setting_gw_row_btn", "setting_mask_row_btn"},
     {}},
    {"setting_time",
     [](ScreenSet* ui) { setting_item(ui, &ScreenSet::setting_time_item_btn); },
     "setting_time_cont",
     {"setting_time_zone_arrow_imgbtn"},
     {}},
    {"setting_time_zone",
     [](ScreenSet* ui) {
         // The zone list is reached in steps: the time item is focused, then clicked to enter its
         // panel, and the click on the zone row puts the list in place of that panel, so
         // setting_time_cont is expected hidden.
         setting_item(ui, &ScreenSet::setting_time_item_btn);
         click_item(ui->setting_time_item_btn);
         click_item(ui->setting_time_zone_btn);
     },
     "setting_time_zone_cont",
     {},
     {"setting_time_cont"}},
    {"input_in1_hdmi",
     [](ScreenSet* ui) { input_item(ui, &ScreenSet::input_in1_btn, false); },
     "input_hdmi_cont",
     {"input_hdmi_1_radio_img", "input_hdmi_2_radio_img"},
     {"input_source_cont"}},
    {"input_in5_source_entered",
     [](ScreenSet* ui) { input_item(ui, &ScreenSet::input_in5_btn, true); },
     "input_source_cont",
     {"input_source_ndi_radio_img", "input_source_uvc_radio_img"},
     {"input_source_media_btn", "input_source_media_radio_img"}},
    {"input_background",
     [](ScreenSet* ui) { input_item(ui, &ScreenSet::input_background_btn, false); },
     "input_background_cont",
     {"input_background_graphic_imgbtn"},
     {"input_foreground_cont"}},
    {"input_foreground",
     [](ScreenSet* ui) { input_item(ui, &ScreenSet::input_foreground_btn, false); },
     "input_foreground_cont",
     {"input_foreground_graphic_imgbtn"},
     {"input_background_cont"}},
};

// One fixture serves both TEST_P and TEST_F; a TEST_F on it has no parameter and must not call
// GetParam().
class PanelClickThrough : public PagePeersTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelClickThrough, PicturesPassTheirTapsAndThePanelIsAsThePageLeavesIt) {
    const PanelCase& c = GetParam();
    c.open(ui);
    hx.run(10);
    lv_obj_t* panel = field(c.panel);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(lv_obj_has_flag(panel, LV_OBJ_FLAG_HIDDEN)) << "the panel is shown";
    EXPECT_EQ(pictures_over_buttons(panel), std::vector<std::string>{})
        << "pictures that stop the tap meant for the row or button under them";
    // Needed beside the picture check because some of these, such as the caption rows of the IP
    // panel, are buttons themselves.
    for (const char* name : c.no_tap) {
        lv_obj_t* obj = field(name);
        ASSERT_NE(obj, nullptr);
        EXPECT_FALSE(lv_obj_has_flag(obj, LV_OBJ_FLAG_CLICKABLE)) << name << " takes taps";
    }
    for (const char* name : c.hidden)
        EXPECT_TRUE(lv_obj_has_flag(field(name), LV_OBJ_FLAG_HIDDEN)) << name << " is shown";
}

// The check itself: marks and chevrons that keep their click flag, as the builder leaves them, are
// found.
TEST_F(PanelClickThrough, MarksAsBuiltAreFound) {
    load(ui, ui->setting_scr);
    focus(ui->setting_language_item_btn);
    // The flags are put back after the page has opened the panel, so nothing done while opening it
    // can take them off again.
    lv_obj_add_flag(ui->setting_english_radio_img, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_add_flag(ui->setting_chinese_radio_img, LV_OBJ_FLAG_CLICKABLE);
    // The comparison is exact, order included: the English mark has to be reported before the
    // Chinese one.
    EXPECT_EQ(pictures_over_buttons(ui->setting_language_cont),
              (std::vector<std::string>{"setting_english_radio_img", "setting_chinese_radio_img"}));
    load(ui, ui->input_scr);
    focus(ui->input_foreground_btn);
    lv_obj_add_flag(ui->input_foreground_graphic_imgbtn, LV_OBJ_FLAG_CLICKABLE);
    EXPECT_EQ(pictures_over_buttons(ui->input_foreground_cont),
              std::vector<std::string>{"input_foreground_graphic_imgbtn"});
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelClickThrough, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PanelCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
