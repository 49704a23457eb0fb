// Every part of a screen that moves by itself, as gui_drive's stillness waits (settle, changed,
// drawn, home) know them: each built screen's spinners and the parts pages move on a timer are
// found, and for each one the screen is drawn with its panel shown, the part moved (a spinner's
// turn, a label's next text, an arc's or a bar's next value), and drawn again: the two pictures
// differ, and only inside what the waits leave out.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_language_table.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/gui/screens/screen_table.h"
#include "panelui/tools/home_look.h"
#include "panelui/tools/screen_build.h"
#include "panelui/tools/screen_match.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

// The widget called `name` in whichever screen has it, with that screen.
lv_obj_t* widget_of(const std::string& name, const ScreenInfo** screen) {
    for (const ScreenInfo& s : screen_table()) {
        const ScreenFieldInfo* field = screen_field_find(s, name);
        if (field && screen_widget(&g_screen_set, *field)) {
            *screen = &s;
            return screen_widget(&g_screen_set, *field);
        }
    }
    return nullptr;
}

// A title the builder leaves empty gets the first text a page gives it.
void title_text(lv_obj_t* label) {
    const char* text = lv_label_get_text(label);
    if (text && *text) return;
    size_t count = 0;
    const LanguageRunTimeTexts* run_time = language_run_time_texts(&count);
    for (size_t i = 0; i < count; ++i)
        if (g_screen_set.*(run_time[i].label) == label && run_time[i].text_ids[0] > 0) {
            lv_label_set_text(label, lang_text_in(run_time[i].text_ids[0], 0));
            return;
        }
}

// Moves the part one step: `step` 0 puts it at its first look, 1 at the next.
void move(lvgl_testkit::Harness& hx, const MovingPart& part, lv_obj_t* obj, int step) {
    if (lv_obj_check_type(obj, &lv_spinner_class)) {
        hx.run(step == 0 ? 10 : 300);
    } else if (lv_obj_check_type(obj, &lv_arc_class)) {
        lv_arc_set_value(obj, step == 0 ? 20 : 70);
    } else if (lv_obj_check_type(obj, &lv_bar_class)) {
        lv_bar_set_value(obj, step == 0 ? 20 : 70, LV_ANIM_OFF);
    } else {
        ASSERT_GE(part.texts.size(), 2u) << part.widget;
        lv_label_set_text(obj, part.texts[static_cast<size_t>(step)].c_str());
    }
    hx.refresh();
}

std::vector<uint32_t> picture(const lvgl_testkit::Harness& hx) {
    return screen_box_pixels(hx, ScreenBox{0, 0, kW, kH});
}

TEST(MovingParts, EachMovesOnlyInsideWhatTheStillnessWaitsLeaveOut) {
    const std::vector<MovingPart> parts = screen_moving_parts_build();
    const HomeLook home = screen_home_look();
    std::set<std::string> names;
    for (const MovingPart& p : parts)
        names.insert(p.widget);
    // The members of the class as the pages have them: a new one is found by its kind (a
    // spinner) or must be named in the table.
    for (const char* expected :
         {"setting_update_spinner", "ndi_decoder_search_spinner", "tips_spinner",
          "output_record_state_label", "setting_cloud_countdown_label", "setting_reset_arc",
          "update_progress_bar"})
        EXPECT_EQ(names.count(expected), 1u) << expected << " is not known as a moving part";

    lvgl_testkit::Harness hx(kW, kH);
    screens_build_detached();
    for (const MovingPart& part : parts) {
        SCOPED_TRACE(part.widget + " on the panel of " + part.panel_widget);
        const ScreenInfo* screen = nullptr;
        lv_obj_t* obj = widget_of(part.widget, &screen);
        ASSERT_NE(obj, nullptr);
        const ScreenInfo* panel_screen = nullptr;
        lv_obj_t* title = widget_of(part.panel_widget, &panel_screen);
        ASSERT_NE(title, nullptr);
        lv_disp_load_scr(screen_obj(&g_screen_set, *screen));
        const PanelShown part_shown(obj);
        const PanelShown title_shown(title);
        title_text(title);
        move(hx, part, obj, 0);
        const std::vector<uint32_t> a = picture(hx);
        move(hx, part, obj, 1);
        const std::vector<uint32_t> b = picture(hx);
        const std::vector<ScreenBox> left_out = screen_moving_left_out(parts, home, a, b);
        int moved = 0, outside = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const size_t at = static_cast<size_t>(y) * kW + static_cast<size_t>(x);
                if (a[at] == b[at]) continue;
                ++moved;
                bool inside = false;
                for (const ScreenBox& o : left_out)
                    inside = inside || (x >= o.x && x < o.x + o.w && y >= o.y && y < o.y + o.h);
                outside += !inside;
            }
        EXPECT_GT(moved, 0) << "the part did not move";
        EXPECT_EQ(outside, 0) << "pixels changed outside what the waits leave out";
    }
}

// Where no panel of a moving part shows, nothing is left out: a change there is a change. A plain
// picture in the colour of each panel's title background (a title a page left empty draws just
// that) shows none of them.
TEST(MovingParts, NothingIsLeftOutWhereNoPanelOfAMovingPartShows) {
    const std::vector<MovingPart> parts = screen_moving_parts_build();
    const HomeLook home = screen_home_look();
    std::set<uint32_t> colours = {0xFF000000};
    for (const MovingPart& p : parts)
        for (const std::vector<uint32_t>& drawn : p.panel.drawings)
            colours.insert(drawn.front());
    for (uint32_t colour : colours) {
        const std::vector<uint32_t> plain(static_cast<size_t>(kW) * kH, colour);
        EXPECT_TRUE(screen_moving_left_out(parts, home, plain, plain).empty())
            << std::hex << colour;
    }
}

}  // namespace
