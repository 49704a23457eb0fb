#include "panelui/tools/screen_match.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_language_table.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/gui/screens/screen_table.h"
#include "panelui/tools/screen_build.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The text table's ids a label may show: the one the language pass gives it, and those a page
// sets while it is shown (the audio effect page's title names its effect).
std::vector<int> text_ids(lv_obj_t* label) {
    std::vector<int> ids;
    size_t screens = 0;
    const LanguageScreen* all = language_screens(&screens);
    for (size_t s = 0; s < screens; ++s)
        for (size_t r = 0; r < all[s].row_count; ++r)
            if (g_screen_set.*(all[s].rows[r].label) == label)
                ids.push_back(all[s].rows[r].text_id);
    size_t count = 0;
    const LanguageRunTimeTexts* run_time = language_run_time_texts(&count);
    for (size_t i = 0; i < count; ++i)
        if (g_screen_set.*(run_time[i].label) == label)
            for (int id : run_time[i].text_ids)
                if (id > 0) ids.push_back(id);
    return ids;
}

ScreenLook::Title title_of(lvgl_testkit::Harness& hx, lv_obj_t* label) {
    ScreenLook::Title t;
    // A label the builder leaves empty (the tips' title) has only the texts a page gives it.
    const char* text = lv_label_get_text(label);
    const bool built_text = text && *text;
    // A panel's title is drawn as the panel shows it: the panel and the title shown, laid out,
    // and the screen's other layers over it hidden, as the pages hide them (the record
    // configuration's format menu and notice lie over its main panel as built).
    const PanelShown shown(label);
    lv_area_t a;
    lv_obj_get_coords(label, &a);
    t.box = ScreenBox{a.x1, a.y1, lv_area_get_width(&a), lv_area_get_height(&a)};
    if (t.box.w <= 0 || t.box.h <= 0 || a.x1 < 0 || a.y1 < 0 || a.x2 >= kW || a.y2 >= kH) return t;
    hx.refresh();
    if (built_text) t.drawings.push_back(screen_box_pixels(hx, t.box));
    for (int id : text_ids(label))
        for (int lang = 0; lang < 2; ++lang) {
            lv_label_set_text(label, lang_text_in(id, lang));
            hx.refresh();
            t.drawings.push_back(screen_box_pixels(hx, t.box));
        }
    return t;
}

// The labels, arcs and bars a page changes on a timer while their panel shows, with the texts a
// label shows meanwhile (its box must hold the widest) and, where the nearest title is not the
// panel's, the label that marks the panel. The spinners are found by their kind.
struct TimedPart {
    const char* widget;
    std::vector<const char*> texts;
    const char* panel;  // nullptr: the title of the nearest panel that has one
};
const std::vector<TimedPart>& timed_parts() {
    static const std::vector<TimedPart> parts = {
        // The Record panel's running time, each second while a recording runs.
        {"output_record_state_label", {"00:00:00", "888:88:88", "Saving"}, nullptr},
        // The cloud binding code's countdown, each second while the panel shows.
        {"setting_cloud_countdown_label", {"0", "88", "888"}, "setting_cloud_code_caption_label"},
        // The reset's progress ring, each timer pass until it is done.
        {"setting_reset_arc", {}, nullptr},
        // The firmware download's progress.
        {"update_progress_bar", {}, nullptr},
    };
    return parts;
}

// The titles a page moves and colours itself, each way it shows them: the tips' title at the top
// (green), and lower for the keypad's lock tips (red when locked, green when unlocked).
struct PlacedTitle {
    const char* label;
    lv_coord_t x, y;
    uint32_t colour;
    // Widgets over that place that the page hides while the title shows there (built shown).
    std::vector<const char*> hidden;
};
const std::vector<PlacedTitle>& placed_titles() {
    static const std::vector<PlacedTitle> titles = {
        {"tips_title_label", kTipsTitleX, kTipsTitleYTop, kTipsTitleGreen, {}},
        {"tips_title_label",
         kTipsTitleX,
         kTipsTitleYLock,
         kTipsTitleRed,
         {"tips_spinner", "tips_action_btn"}},
        {"tips_title_label",
         kTipsTitleX,
         kTipsTitleYLock,
         kTipsTitleGreen,
         {"tips_spinner", "tips_action_btn"}},
    };
    return titles;
}

lv_obj_t* widget_named(const ScreenInfo& screen, const std::string& name) {
    const ScreenFieldInfo* field = screen_field_find(screen, name);
    return field ? screen_widget(&g_screen_set, *field) : nullptr;
}

// The title of the panel `obj` stands on: the first title label of the screen whose parent is
// one of `obj`'s ancestors, nearest first; "" when there is none.
std::string panel_title(const ScreenInfo& screen, lv_obj_t* obj) {
    for (lv_obj_t* up = lv_obj_get_parent(obj); up; up = lv_obj_get_parent(up))
        for (size_t i = 0; i < screen.widget_count; ++i) {
            lv_obj_t* w = screen_widget(&g_screen_set, screen.widgets[i]);
            if (w && lv_obj_get_parent(w) == up &&
                ends_with(screen.widgets[i].name, "_title_label"))
                return screen.widgets[i].name;
        }
    return "";
}

ScreenBox box_union(const ScreenBox& a, const ScreenBox& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    const int x1 = std::min(a.x, b.x), y1 = std::min(a.y, b.y);
    const int x2 = std::max(a.x + a.w, b.x + b.w), y2 = std::max(a.y + a.h, b.y + b.h);
    return ScreenBox{x1, y1, x2 - x1, y2 - y1};
}

// The part's box, laid out, for each of `texts` (a label) as well as as built.
ScreenBox part_box(lv_obj_t* obj, const std::vector<const char*>& texts) {
    const auto measured = [&]() {
        lv_obj_update_layout(lv_obj_get_screen(obj));
        lv_area_t a;
        lv_obj_get_coords(obj, &a);
        return ScreenBox{a.x1, a.y1, lv_area_get_width(&a), lv_area_get_height(&a)};
    };
    ScreenBox box = measured();
    for (const char* text : texts) {
        lv_label_set_text(obj, text);
        box = box_union(box, measured());
    }
    return box;
}

bool areas_overlap(lv_obj_t* a, lv_obj_t* b) {
    lv_area_t p, q;
    lv_obj_get_coords(a, &p);
    lv_obj_get_coords(b, &q);
    return p.x1 <= q.x2 && q.x1 <= p.x2 && p.y1 <= q.y2 && q.y1 <= p.y2;
}

bool look_shown(const ScreenLook& look, const std::vector<uint32_t>& argb) {
    for (const ScreenLook::Title& t : look.titles)
        for (const std::vector<uint32_t>& drawn : t.drawings)
            if (screen_drawing_shown(t.box, drawn, argb, kW, kH)) return true;
    return false;
}

bool home_shown(const HomeLook& home, const std::vector<uint32_t>& argb) {
    return screen_home_menu_1_shown(home, argb, kW, kH) ||
           screen_home_menu_2_shown(home, argb, kW, kH) ||
           screen_home_indicators_shown(home, argb, kW, kH);
}

}  // namespace

std::vector<ScreenLook> screen_looks_build() {
    std::vector<ScreenLook> looks;
    lvgl_testkit::Harness hx(kW, kH);
    screens_build_detached();
    for (const ScreenInfo& screen : screen_table()) {
        lv_obj_t* scr = screen_obj(&g_screen_set, screen);
        if (!scr || std::strcmp(screen.prefix, "home") == 0) continue;
        lv_disp_load_scr(scr);
        hx.run(20);
        ScreenLook look{screen.prefix, {}};
        const std::string main_title = std::string(screen.prefix) + "_title_label";
        const ScreenFieldInfo* field = screen_field_find(screen, main_title);
        if (field && screen_widget(&g_screen_set, *field)) {
            lv_obj_t* title = screen_widget(&g_screen_set, *field);
            look.titles.push_back(title_of(hx, title));
            // A title the page places and colours itself is drawn each way the page does.
            for (const PlacedTitle& placed : placed_titles())
                if (main_title == placed.label) {
                    std::vector<lv_obj_t*> hid;
                    for (const char* name : placed.hidden)
                        if (lv_obj_t* w = widget_named(screen, name))
                            if (!lv_obj_has_flag(w, LV_OBJ_FLAG_HIDDEN)) {
                                lv_obj_add_flag(w, LV_OBJ_FLAG_HIDDEN);
                                hid.push_back(w);
                            }
                    lv_obj_set_pos(title, placed.x, placed.y);
                    lv_obj_set_style_text_color(title, lv_color_hex(placed.colour & 0xFFFFFF), 0);
                    look.titles.push_back(title_of(hx, title));
                    for (lv_obj_t* w : hid)
                        lv_obj_clear_flag(w, LV_OBJ_FLAG_HIDDEN);
                }
        } else {
            for (size_t i = 0; i < screen.widget_count; ++i) {
                lv_obj_t* obj = screen_widget(&g_screen_set, screen.widgets[i]);
                if (obj && ends_with(screen.widgets[i].name, "_title_label"))
                    look.titles.push_back(title_of(hx, obj));
            }
        }
        if (!look.titles.empty()) looks.push_back(look);
    }
    return looks;
}

bool screen_look_shown(const std::vector<ScreenLook>& looks, const HomeLook& home,
                       const std::string& name, const std::vector<uint32_t>& argb) {
    if (name == "home") return home_shown(home, argb);
    for (const ScreenLook& look : looks)
        if (look.name == name) return look_shown(look, argb);
    return false;
}

std::vector<std::string> screen_looks_shown(const std::vector<ScreenLook>& looks,
                                            const HomeLook& home,
                                            const std::vector<uint32_t>& argb) {
    std::vector<std::string> names;
    if (home_shown(home, argb)) names.push_back("home");
    for (const ScreenLook& look : looks)
        if (look_shown(look, argb)) names.push_back(look.name);
    return names;
}

PanelShown::PanelShown(lv_obj_t* obj) {
    for (lv_obj_t* o = obj; o && lv_obj_get_parent(o); o = lv_obj_get_parent(o)) {
        if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) {
            lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
            shown_.push_back(o);
        }
        // The object's own neighbours stay: they show beside it on its panel.
        if (o == obj) continue;
        lv_obj_t* parent = lv_obj_get_parent(o);
        lv_obj_update_layout(lv_obj_get_screen(o));
        for (uint32_t i = 0; i < lv_obj_get_child_cnt(parent); ++i) {
            lv_obj_t* sibling = lv_obj_get_child(parent, static_cast<int32_t>(i));
            if (sibling == o || lv_obj_has_flag(sibling, LV_OBJ_FLAG_HIDDEN) ||
                !areas_overlap(sibling, o))
                continue;
            lv_obj_add_flag(sibling, LV_OBJ_FLAG_HIDDEN);
            hidden_.push_back(sibling);
        }
    }
    lv_obj_update_layout(lv_obj_get_screen(obj));
}

PanelShown::~PanelShown() {
    for (lv_obj_t* o : shown_)
        lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
    for (lv_obj_t* o : hidden_)
        lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
}

std::vector<MovingPart> screen_moving_parts_build() {
    std::vector<MovingPart> parts;
    lvgl_testkit::Harness hx(kW, kH);
    screens_build_detached();
    const auto add = [&](const ScreenInfo& screen, const std::string& name, lv_obj_t* obj,
                         const std::vector<const char*>& texts, const char* panel) {
        const std::string panel_name = panel ? panel : panel_title(screen, obj);
        lv_obj_t* label = panel_name.empty() ? nullptr : widget_named(screen, panel_name);
        if (!label) return;
        lv_disp_load_scr(screen_obj(&g_screen_set, screen));
        const PanelShown panel_shown(obj);
        const PanelShown title_shown(label);
        MovingPart part{name,
                        part_box(obj, texts),
                        {texts.begin(), texts.end()},
                        panel_name,
                        title_of(hx, label)};
        if (part.box.w > 0 && part.box.h > 0 && !part.panel.drawings.empty()) parts.push_back(part);
    };
    for (const ScreenInfo& screen : screen_table()) {
        if (!screen_obj(&g_screen_set, screen)) continue;
        for (size_t i = 0; i < screen.widget_count; ++i) {
            lv_obj_t* obj = screen_widget(&g_screen_set, screen.widgets[i]);
            if (obj && lv_obj_check_type(obj, &lv_spinner_class))
                add(screen, screen.widgets[i].name, obj, {}, nullptr);
        }
        for (const TimedPart& t : timed_parts()) {
            lv_obj_t* obj = widget_named(screen, t.widget);
            if (obj) add(screen, t.widget, obj, t.texts, t.panel);
        }
    }
    return parts;
}

std::vector<ScreenBox> screen_moving_left_out(const std::vector<MovingPart>& parts,
                                              const HomeLook& home, const std::vector<uint32_t>& a,
                                              const std::vector<uint32_t>& b) {
    std::vector<ScreenBox> out;
    if (screen_home_indicators_shown(home, a, kW, kH) &&
        screen_home_indicators_shown(home, b, kW, kH))
        out = home.tiles;
    for (const MovingPart& part : parts) {
        const ScreenLook look{part.widget, {part.panel}};
        if (look_shown(look, a) && look_shown(look, b)) out.push_back(part.box);
    }
    return out;
}
