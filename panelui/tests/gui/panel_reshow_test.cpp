// Every container that scrolls, on every screen, with the pages bound: each is scrolled to its
// end, left (its panel hidden, or its screen left for another) and shown again, and must
// then look as at its first showing: at the top of its content with every child where the layout
// puts it, or scrolled only as far as the focused row in it needs. A panel with a back button
// keeps its header (back button, title and what stands on their line) in place on a band of its
// own colour while its rows scroll under it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "panelui/app/module_hooks.h"
#include "panelui/app/update_page.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_record_config.h"
#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/pages/panel_header.h"
#include "panelui/panel/key_dispatch.h"
#include "panelui/panel/panel_screens.h"
#include "panelui/tests/support/page_peers_fixture.h"

namespace {

// The ScreenSet field name of an object, or its nearest named ancestor's with the child's index.
std::string name_of(ScreenSet* ui, lv_obj_t* obj) {
    std::string tail;
    for (lv_obj_t* o = obj; o; o = lv_obj_get_parent(o)) {
        for (const ScreenInfo& s : screen_table())
            for (size_t i = 0; i < s.widget_count; ++i)
                if (screen_widget(ui, s.widgets[i]) == o) return s.widgets[i].name + tail;
        lv_obj_t* parent = lv_obj_get_parent(o);
        if (!parent) break;
        tail = "/" + std::to_string(lv_obj_get_index(o)) + tail;
    }
    return "?" + tail;
}

// Containers whose content reaches beyond them, the screen's own below it in tree order.
void scrollers_below(lv_obj_t* obj, std::vector<lv_obj_t*>* out) {
    if (lv_obj_has_flag(obj, LV_OBJ_FLAG_SCROLLABLE) &&
        (lv_obj_get_scroll_bottom(obj) > 0 || lv_obj_get_scroll_right(obj) > 0))
        out->push_back(obj);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        scrollers_below(lv_obj_get_child(obj, static_cast<int32_t>(i)), out);
}

// The container's panel: its ancestor (or itself) that lies on the screen.
lv_obj_t* panel_of(lv_obj_t* obj) {
    lv_obj_t* o = obj;
    while (lv_obj_get_parent(o) && lv_obj_get_parent(lv_obj_get_parent(o)))
        o = lv_obj_get_parent(o);
    return o;
}

struct ReshowLook {
    lv_coord_t scroll_x = 0, scroll_y = 0;
    std::vector<lv_area_t> children;  // relative to the container
};

ReshowLook look_of(lv_obj_t* c) {
    lv_obj_update_layout(c);
    ReshowLook l;
    l.scroll_x = lv_obj_get_scroll_x(c);
    l.scroll_y = lv_obj_get_scroll_y(c);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(c); ++i) {
        lv_obj_t* k = lv_obj_get_child(c, static_cast<int32_t>(i));
        l.children.push_back({static_cast<lv_coord_t>(k->coords.x1 - c->coords.x1),
                              static_cast<lv_coord_t>(k->coords.y1 - c->coords.y1),
                              static_cast<lv_coord_t>(k->coords.x2 - c->coords.x1),
                              static_cast<lv_coord_t>(k->coords.y2 - c->coords.y1)});
    }
    return l;
}

bool same_area(const lv_area_t& a, const lv_area_t& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

bool same_areas(const ReshowLook& a, const ReshowLook& b) {
    if (a.children.size() != b.children.size()) return false;
    for (size_t i = 0; i < a.children.size(); ++i)
        if (!same_area(a.children[i], b.children[i])) return false;
    return true;
}

class PanelReshow : public PagePeersTest {
  public:
    PanelReshow() { start_gui(true); }
    // The SETTINGS menu walked past Update started the update panel's timer on this test's
    // toolkit: it goes with it.
    ~PanelReshow() override { update_page_state_reset(); }
    using ScreensTest::hx;
    using ScreensTest::show;
    using ScreensTest::ui;
    // The encoder turned by `detents`, read by the toolkit.
    void turn(int16_t detents) {
        hx.turn(detents);
        hx.run(LV_INDEV_DEF_READ_PERIOD + 10);
    }

  protected:
    // Shows the container and whatever hides it up to its screen, as a page shows a panel; the
    // objects that were hidden are returned to be hidden again.
    static std::vector<lv_obj_t*> reveal(lv_obj_t* c) {
        std::vector<lv_obj_t*> hidden;
        for (lv_obj_t* o = c; o && lv_obj_get_parent(o); o = lv_obj_get_parent(o))
            if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) hidden.push_back(o);
        for (auto it = hidden.rbegin(); it != hidden.rend(); ++it)
            lv_obj_clear_flag(*it, LV_OBJ_FLAG_HIDDEN);
        return hidden;
    }

    static void scroll_to_end(lv_obj_t* c) {
        lv_obj_scroll_to(
            c, static_cast<lv_coord_t>(lv_obj_get_scroll_x(c) + lv_obj_get_scroll_right(c)),
            static_cast<lv_coord_t>(lv_obj_get_scroll_y(c) + lv_obj_get_scroll_bottom(c)),
            LV_ANIM_OFF);
        lv_obj_update_layout(c);
    }

    // Shown again, the container is as first shown, or scrolled only as far as its focused row
    // needs to show (fully, and below the header where it has one).
    void expect_as_first(lv_obj_t* c, const ReshowLook& first, const std::string& how) {
        const ReshowLook again = look_of(c);
        lv_obj_t* focused = lv_group_get_focused(hx.group());
        bool focus_inside = false;
        for (lv_obj_t* o = focused; o; o = lv_obj_get_parent(o))
            focus_inside = focus_inside || lv_obj_get_parent(o) == c;
        if (again.scroll_x == first.scroll_x && again.scroll_y == first.scroll_y) {
            EXPECT_TRUE(same_areas(again, first)) << how << ": children moved";
            return;
        }
        ASSERT_TRUE(focus_inside) << how << ": scrolled to " << again.scroll_y
                                  << " with no focused row in it";
        lv_area_t view;
        lv_obj_get_content_coords(c, &view);
        if (lv_obj_t* band = panel_header_band(c))
            view.y1 = static_cast<lv_coord_t>(band->coords.y2 + 1);
        EXPECT_GT(focused->coords.y2 + again.scroll_y - first.scroll_y, view.y2)
            << how << ": scrolled to " << again.scroll_y << " for a row that shows without";
        EXPECT_GE(focused->coords.y1, view.y1) << how << ": focused row above the view";
        EXPECT_LE(focused->coords.y2, view.y2) << how << ": focused row below the view";
        EXPECT_LE(again.scroll_y, lv_obj_get_y(focused)) << how << ": scrolled past the row";
    }

    // While scrolled to its end, the header and its band stand where they stood at the top.
    void expect_header_stays(lv_obj_t* c, const ReshowLook& first) {
        lv_obj_t* band = panel_header_band(c);
        if (!band) return;
        const ReshowLook scrolled = look_of(c);
        for (uint32_t i = 0; i < lv_obj_get_child_cnt(c); ++i) {
            lv_obj_t* k = lv_obj_get_child(c, static_cast<int32_t>(i));
            if (!lv_obj_has_flag(k, LV_OBJ_FLAG_FLOATING)) continue;
            EXPECT_TRUE(same_area(scrolled.children[i], first.children[i]))
                << name_of(ui, k) << " moved with the rows";
            EXPECT_GE(lv_obj_get_index(k), lv_obj_get_index(band))
                << name_of(ui, k) << " lies under the band";
        }
        EXPECT_EQ(lv_color_to32(lv_obj_get_style_bg_color(band, LV_PART_MAIN)),
                  lv_color_to32(lv_obj_get_style_bg_color(c, LV_PART_MAIN)));
        EXPECT_EQ(lv_obj_get_style_bg_opa(band, LV_PART_MAIN), LV_OPA_COVER);
    }
};

TEST_F(PanelReshow, EveryScrollingContainerComesBackAsFirstShown) {
    std::vector<std::string> seen, with_header;
    for (const ScreenInfo& screen : screen_table()) {
        lv_obj_t* scr = screen_obj(ui, screen);
        if (!scr) continue;
        SCOPED_TRACE(screen.prefix);
        show(scr);
        std::vector<lv_obj_t*> scrollers;
        scrollers_below(scr, &scrollers);
        for (lv_obj_t* c : scrollers) {
            const std::string name = name_of(ui, c);
            SCOPED_TRACE(name);
            seen.push_back(name);
            if (panel_header_band(c)) with_header.push_back(name);
            std::vector<lv_obj_t*> hidden = reveal(c);
            const ReshowLook first = look_of(c);
            EXPECT_EQ(first.scroll_y, 0) << "first shown scrolled";

            scroll_to_end(c);
            ASSERT_TRUE(lv_obj_get_scroll_y(c) > 0 || lv_obj_get_scroll_x(c) > 0);
            expect_header_stays(c, first);
            lv_obj_t* panel = panel_of(c);
            lv_obj_add_flag(panel, LV_OBJ_FLAG_HIDDEN);
            lv_obj_clear_flag(panel, LV_OBJ_FLAG_HIDDEN);
            expect_as_first(c, first, "its panel shown again");

            scroll_to_end(c);
            show(scr == ui->home_scr ? ui->output_scr : ui->home_scr);
            show(scr);
            std::vector<lv_obj_t*> hidden_again = reveal(c);
            expect_as_first(c, first, "its screen loaded again");
            for (lv_obj_t* o : hidden_again)
                lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
            for (lv_obj_t* o : hidden)
                lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
        }
    }
    // The measured panels are among them, and the panels with a back button whose rows scroll
    // keep their header.
    for (const char* name : {"record_config_main_cont", "record_config_menu_cont",
                             "setting_main_cont", "output_format_cont", "output_stream_cont"}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name;
        EXPECT_NE(std::find(with_header.begin(), with_header.end(), name), with_header.end())
            << name << " has no fixed header";
    }
    std::string all;
    for (const std::string& s : seen)
        all += s + (std::find(with_header.begin(), with_header.end(), s) != with_header.end()
                        ? " (header)\n"
                        : "\n");
    RecordProperty("containers", all);
    std::printf("scrolling containers:\n%s", all.c_str());
}

// The panels an operator met scrolled away, each reached and left the way its page does: scrolled
// by the encoder (or a finger, where the encoder's rows are all disabled), left, shown again. While
// scrolled and shown again the back button stands where the layout puts it and a tap there reaches
// it; shown again the panel is at its top with its first row in place. The stream panel and the
// format list keep their header while the encoder walks down their rows, on the panel's own
// colour between the back button and the title.
struct MeasuredCase {
    const char* name;
    const char* panel;
    const char* back;
    void (*open)(PanelReshow* t);    // the panel shown the first time
    void (*scroll)(PanelReshow* t);  // down its rows
    void (*again)(PanelReshow* t);   // left and shown again
};

void click_obj(lv_obj_t* obj) {
    lv_event_send(obj, LV_EVENT_CLICKED, nullptr);
}

void output_panel(PanelReshow* t, lv_obj_t* button) {
    t->show(t->ui->output_scr);
    page_output_menu_focus(button);
    page_output_subpage_show(button);
    page_output_subpage_enter_from_menu(button, true);
}

const MeasuredCase kMeasured[] = {
    {"record configuration list", "record_config_main_cont", "record_config_back_btn",
     [](PanelReshow* t) { t->show(t->ui->record_config_scr); },
     [](PanelReshow* t) {
         lv_obj_scroll_by_bounded(t->ui->record_config_main_cont, 0, -400, LV_ANIM_OFF);
     },
     [](PanelReshow* t) {
         t->show(t->ui->output_scr);
         t->show(t->ui->record_config_scr);
     }},
    {"record configuration channel menu", "record_config_menu_cont", "record_config_menu_back_btn",
     [](PanelReshow* t) {
         t->show(t->ui->record_config_scr);
         click_obj(t->ui->record_config_pgm_btn);
     },
     [](PanelReshow* t) { t->turn(11); },
     [](PanelReshow* t) {
         click_obj(t->ui->record_config_menu_back_btn);
         click_obj(t->ui->record_config_pgm_btn);
     }},
    {"SETTINGS menu", "setting_main_cont", "setting_back_btn",
     [](PanelReshow* t) { t->show(t->ui->setting_scr); }, [](PanelReshow* t) { t->turn(9); },
     [](PanelReshow* t) {
         t->show(t->ui->home_scr);
         t->show(t->ui->setting_scr);
     }},
    {"OUTPUT stream panel", "output_stream_cont", "output_stream_back_btn",
     [](PanelReshow* t) { output_panel(t, t->ui->output_stream_btn); },
     [](PanelReshow* t) { t->turn(7); },
     [](PanelReshow* t) {
         output_panel(t, t->ui->output_format_btn);
         output_panel(t, t->ui->output_stream_btn);
     }},
    {"OUTPUT format list", "output_format_cont", "output_format_back_btn",
     [](PanelReshow* t) { output_panel(t, t->ui->output_format_btn); },
     [](PanelReshow* t) { t->turn(5); },
     [](PanelReshow* t) {
         output_panel(t, t->ui->output_record_btn);
         output_panel(t, t->ui->output_format_btn);
     }},
};

TEST_F(PanelReshow, TheMeasuredPanelsComeBackWithTheirHeader) {
    for (const MeasuredCase& c : kMeasured) {
        SCOPED_TRACE(c.name);
        page_output_reset();
        page_record_config_reset();
        page_setting_reset();
        c.open(this);
        hx.run(20);
        lv_obj_t* panel = field(c.panel);
        lv_obj_t* back = field(c.back);
        ASSERT_FALSE(lv_obj_has_flag(panel, LV_OBJ_FLAG_HIDDEN));
        ASSERT_NE(panel_header_band(panel), nullptr) << "no fixed header";
        const ReshowLook first = look_of(panel);
        const lv_area_t back_first = area(back);
        const lv_area_t title_first = area(panel_header_band(panel));
        auto back_taken = [&] {
            const lv_area_t a = area(back);
            return touched(static_cast<lv_coord_t>((a.x1 + a.x2) / 2),
                           static_cast<lv_coord_t>((a.y1 + a.y2) / 2)) == back;
        };
        EXPECT_TRUE(back_taken());

        c.scroll(this);
        hx.run(20);
        ASSERT_GT(lv_obj_get_scroll_y(panel), 100) << "the rows scrolled";
        EXPECT_TRUE(same_area(area(back), back_first)) << "the back button stays";
        EXPECT_TRUE(same_area(area(panel_header_band(panel)), title_first)) << "the band stays";
        EXPECT_TRUE(back_taken()) << "while scrolled";
        // Between the back button and the title: the panel's colour, no row.
        const lv_coord_t x = static_cast<lv_coord_t>(back_first.x2 + 20);
        const lv_coord_t y = static_cast<lv_coord_t>(back_first.y1 + 10);
        EXPECT_EQ(hx.frame()[static_cast<size_t>(y) * 1920 + static_cast<size_t>(x)] & 0xFFFFFF,
                  lv_color_to32(lv_obj_get_style_bg_color(panel, LV_PART_MAIN)) & 0xFFFFFF);
        EXPECT_EQ(touched(x, y), panel_header_band(panel)) << "a row took a tap in the header";

        c.again(this);
        hx.run(20);
        ASSERT_FALSE(lv_obj_has_flag(panel, LV_OBJ_FLAG_HIDDEN));
        expect_as_first(panel, first, "shown again");
        EXPECT_TRUE(same_area(area(back), back_first));
        EXPECT_TRUE(back_taken()) << "shown again";
    }
}

// Every scrolling container, scrolled to its end and left every way a person leaves it: its back
// button (the panel's, or the screen's for a container without one), the MENU key, another screen
// and a panel key that opens another screen (ENTER FOCUS: the PTZ screen), each through the page's
// own handlers. Still shown beside a menu it stands at its top; entered again the way its page
// enters it, it looks as first shown.
struct Entry {
    const char* container;
    std::vector<const char*> clicks;  // focused and clicked in turn after its screen is loaded
    const char* back;                 // its back button
};
const Entry kEntries[] = {
    {"input_foreground_cont", {"input_foreground_btn"}, "input_foreground_back_btn"},
    {"output_stream_cont", {"output_stream_btn"}, "output_stream_back_btn"},
    {"output_record_cont", {"output_record_btn"}, "output_record_back_btn"},
    {"output_format_cont", {"output_format_btn"}, "output_format_back_btn"},
    {"output_bitrate_cont",
     {"output_stream_btn", "output_stream_bitrate_btn"},
     "output_bitrate_back_btn"},
    {"record_config_main_cont", {}, "record_config_back_btn"},
    {"record_config_menu_cont", {"record_config_pgm_btn"}, "record_config_menu_back_btn"},
    {"setting_main_cont", {}, "setting_back_btn"},
    {"setting_ip_cont", {"setting_ip_item_btn"}, "setting_ip_back_btn"},
    {"setting_time_cont", {"setting_time_item_btn"}, "setting_time_back_btn"},
};

enum class Leave { BackButton, MenuKey, OtherScreen, PanelKey };
const char* const kLeaveNames[] = {"its back button", "the MENU key", "another screen",
                                   "a panel key"};

class PanelLeaving : public PanelReshow {
  public:
    PanelLeaving() { panel_screens_link(); }
    ~PanelLeaving() override { panel_screens() = PanelScreens{}; }

    lv_obj_t* field_or_null(const std::string& name) {
        for (const ScreenInfo& s : screen_table())
            for (size_t i = 0; i < s.widget_count; ++i)
                if (s.widgets[i].name == name) return screen_widget(ui, s.widgets[i]);
        return nullptr;
    }

    // The container shown the way its page shows it: its screen loaded (when `fresh`, also when it
    // is the active one), then its entry clicked.
    void open(lv_obj_t* scr, lv_obj_t* c, const Entry* e, bool fresh) {
        if (fresh && lv_scr_act() == scr) show(scr == ui->home_scr ? ui->output_scr : ui->home_scr);
        show(scr);
        if (!e) {
            reveal(c);
            return;
        }
        for (const char* name : e->clicks) {
            lv_obj_t* obj = field(name);
            if (lv_obj_get_group(obj)) lv_group_focus_obj(obj);
            click_obj(obj);
        }
        hx.run(20);
    }

    // False when the way does not leave it (no back button, a key the screen keeps).
    bool leave(Leave how, lv_obj_t* scr, lv_obj_t* c, lv_obj_t* back) {
        lv_obj_t* focused = lv_group_get_focused(hx.group());
        switch (how) {
            case Leave::BackButton:
                if (!back) return false;
                click_obj(back);
                break;
            case Leave::MenuKey:
                panel_key_dispatch(PanelKeyEvent{kKeyMenu, KEY_STATE_PRESSED, 1});
                panel_key_dispatch(PanelKeyEvent{kKeyMenu, KEY_STATE_PRESSED_UP, 1});
                break;
            case Leave::OtherScreen:
                show(scr == ui->home_scr ? ui->output_scr : ui->home_scr);
                break;
            case Leave::PanelKey:
                panel_key_dispatch(PanelKeyEvent{72, KEY_STATE_PRESSED, 1});
                panel_key_dispatch(PanelKeyEvent{72, KEY_STATE_PRESSED_UP, 1});
                break;
        }
        hx.run(20);
        const bool screen_left = lv_scr_act() != scr;
        const bool focus_left = focused && focused != lv_group_get_focused(hx.group());
        return screen_left || focus_left || !obj_shows(c);
    }

    static bool obj_shows(lv_obj_t* obj) {
        for (lv_obj_t* o = obj; o; o = lv_obj_get_parent(o))
            if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) return false;
        return true;
    }
};

TEST_F(PanelLeaving, EveryContainerLeftEveryWayComesBackAsFirstShown) {
    std::vector<std::string> kept;  // container and way that did not leave it
    size_t walked = 0;
    // The back button last: a screen it deletes is built anew when entered again.
    for (const Leave how :
         {Leave::MenuKey, Leave::OtherScreen, Leave::PanelKey, Leave::BackButton}) {
        const char* way = kLeaveNames[static_cast<int>(how)];
        for (const ScreenInfo& screen : screen_table()) {
            lv_obj_t* scr = screen_obj(ui, screen);
            if (!scr) continue;
            show(scr);
            std::vector<lv_obj_t*> scrollers;
            scrollers_below(scr, &scrollers);
            for (lv_obj_t* c : scrollers) {
                const std::string name = name_of(ui, c);
                SCOPED_TRACE(name + " left by " + way);
                ++walked;
                const Entry* entry = nullptr;
                for (const Entry& e : kEntries)
                    if (name == e.container) entry = &e;
                lv_obj_t* back = entry ? field(entry->back)
                                       : field_or_null(std::string(screen.prefix) + "_back_btn");
                page_output_reset();
                page_record_config_reset();
                page_setting_reset();
                open(scr, c, entry, true);
                ASSERT_TRUE(obj_shows(c)) << "not shown by its page";
                const ReshowLook first = look_of(c);
                scroll_to_end(c);
                ASSERT_TRUE(lv_obj_get_scroll_y(c) > 0 || lv_obj_get_scroll_x(c) > 0);
                if (!leave(how, scr, c, back)) {
                    kept.push_back(name + " / " + way);
                    show(ui->home_scr);
                    continue;
                }
                if (!lv_obj_is_valid(scr)) break;  // deleted with what it held
                if (lv_scr_act() == scr && obj_shows(c))
                    expect_as_first(c, first, "still shown after it was left");
                open(scr, c, entry, false);
                expect_as_first(c, first, "entered again");
                show(ui->home_scr);
            }
        }
    }
    EXPECT_GE(walked, 4 * 36u) << "every scrolling container, every way";
    // The ways that do not leave a container: MENU on the home screen turns its menu's page, the
    // update screen takes no key while it shows, ENTER FOCUS on the PTZ screen focuses its camera,
    // and three screens have no back button.
    const std::vector<std::string> not_leaving = {
        "home_frame_cont / the MENU key",     "update_frame_cont / the MENU key",
        "ptz_frame_cont / a panel key",       "update_frame_cont / a panel key",
        "home_frame_cont / its back button",  "tips_frame_cont / its back button",
        "update_frame_cont / its back button"};
    EXPECT_EQ(kept, not_leaving);
}

}  // namespace
