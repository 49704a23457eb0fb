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

#include "panelui/app/update_page.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/gui/pages/page_record_config.h"
#include "panelui/gui/pages/page_setting.h"
#include "panelui/gui/pages/panel_header.h"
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

struct Look {
    lv_coord_t scroll_x = 0, scroll_y = 0;
    std::vector<lv_area_t> children;  // relative to the container
};

Look look_of(lv_obj_t* c) {
    lv_obj_update_layout(c);
    Look l;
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

bool same_areas(const Look& a, const Look& b) {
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
    void expect_as_first(lv_obj_t* c, const Look& first, const std::string& how) {
        const Look again = look_of(c);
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
        EXPECT_GE(focused->coords.y1, view.y1) << how << ": focused row above the view";
        EXPECT_LE(focused->coords.y2, view.y2) << how << ": focused row below the view";
        EXPECT_LE(again.scroll_y, lv_obj_get_y(focused)) << how << ": scrolled past the row";
    }

    // While scrolled to its end, the header and its band stand where they stood at the top.
    void expect_header_stays(lv_obj_t* c, const Look& first) {
        lv_obj_t* band = panel_header_band(c);
        if (!band) return;
        const Look scrolled = look_of(c);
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
            const Look first = look_of(c);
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

void click(lv_obj_t* obj) {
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
         click(t->ui->record_config_pgm_btn);
     },
     [](PanelReshow* t) { t->turn(11); },
     [](PanelReshow* t) {
         click(t->ui->record_config_menu_back_btn);
         click(t->ui->record_config_pgm_btn);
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
        const Look first = look_of(panel);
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

}  // namespace
