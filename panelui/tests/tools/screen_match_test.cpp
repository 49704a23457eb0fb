// gui_drive's `shows NAME` against every screen it can name: the screens are built and shown as
// the running program shows them (the pages' callbacks on, each screen loaded the way a page
// loads it), in English and in Chinese, and on each the overlay's picture must show that screen
// and no other. A screen whose title the looks took from a drawing the program never shows (a
// layer of the screen drawn over its title) is never seen, however long a tour waits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panelui/gui/pages/page_home.h"
#include "panelui/gui/pages/page_language.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/gui/screens/screen_table.h"
#include "panelui/tests/support/screens_fixture.h"
#include "panelui/tools/home_look.h"
#include "panelui/tools/screen_match.h"

namespace {

class ShowsStep : public ScreensTest {
  protected:
    // Built before any test's toolkit: building them starts and stops one of their own.
    static void SetUpTestSuite() {
        looks_ = new std::vector<ScreenLook>(screen_looks_build());
        home_ = new HomeLook(screen_home_look());
    }
    static void TearDownTestSuite() {
        delete looks_;
        delete home_;
    }
    static bool named(const std::string& name) {
        if (name == "home") return true;
        for (const ScreenLook& look : *looks_)
            if (look.name == name) return true;
        return false;
    }
    static std::vector<ScreenLook>* looks_;
    static HomeLook* home_;
};
std::vector<ScreenLook>* ShowsStep::looks_ = nullptr;
HomeLook* ShowsStep::home_ = nullptr;

TEST_F(ShowsStep, EveryScreenItNamesShowsAsItselfAndAsNoOther) {
    start_gui(true);
    int looked_at = 0;
    for (int lang : {0, 1}) {
        page_language_set(lang);
        hx.run(200);  // the language pass
        for (const ScreenInfo& screen : screen_table()) {
            lv_obj_t* scr = screen_obj(ui, screen);
            if (!scr || !named(screen.prefix)) continue;
            // The tips screen shows with a tip, whose title the page writes: each kind with one
            // (recording started, saving, stopped, an update message at the top; the keypad's
            // locked and unlocked tips lower; the no-disk tip has none).
            // The home screen as the MENU key leaves it: closed, then the menu's first page and
            // its second (its first button focused and marked).
            const bool tips = std::string(screen.prefix) == "tips";
            const bool home = std::string(screen.prefix) == "home";
            for (int kind : tips   ? std::vector<int>{2, 3, 4, 5, 6, 7}
                            : home ? std::vector<int>{0, 1, 2}
                                   : std::vector<int>{0}) {
                if (tips)
                    page_tips_show_items(kind, "a message", 0, 0);
                else
                    show(scr);
                if (home) page_main_menu_key_menu(kind);
                hx.run(100);
                hx.refresh();
                const std::vector<std::string> shown =
                    screen_looks_shown(*looks_, *home_, hx.frame());
                EXPECT_EQ(shown, std::vector<std::string>{screen.prefix})
                    << screen.prefix << (lang ? " in Chinese" : " in English") << " " << kind;
                EXPECT_TRUE(screen_look_shown(*looks_, *home_, screen.prefix, hx.frame()))
                    << screen.prefix;
                ++looked_at;
            }
        }
    }
    page_language_set(0);
    hx.run(200);
    EXPECT_GT(looked_at, 0) << "no screen built";
}

// The screens the tools can name are every built screen that has a title (and home): one left out
// could not be waited for.
TEST_F(ShowsStep, EveryBuiltScreenWithATitleIsNamed) {
    start_gui(true);
    for (const ScreenInfo& screen : screen_table()) {
        if (!screen_obj(ui, screen)) continue;
        bool titled = false;
        for (size_t i = 0; i < screen.widget_count; ++i) {
            const std::string field = screen.widgets[i].name;
            titled |= field.size() > 12 &&
                      field.compare(field.size() - 12, 12, "_title_label") == 0 &&
                      screen_widget(ui, screen.widgets[i]) != nullptr;
        }
        if (titled) {
            EXPECT_TRUE(named(screen.prefix)) << screen.prefix;
        }
    }
}

}  // namespace
