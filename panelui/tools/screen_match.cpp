#include "panelui/tools/screen_match.h"

#include <cstdlib>
#include <cstring>

#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_language_table.h"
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
    const char* text = lv_label_get_text(label);
    if (!text || !*text) return t;
    // A panel's title is drawn as the panel shows it: the panel and the title shown, laid out.
    for (lv_obj_t* o = label; o; o = lv_obj_get_parent(o))
        lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
    lv_obj_update_layout(lv_obj_get_screen(label));
    lv_area_t a;
    lv_obj_get_coords(label, &a);
    t.box = ScreenBox{a.x1, a.y1, lv_area_get_width(&a), lv_area_get_height(&a)};
    if (t.box.w <= 0 || t.box.h <= 0 || a.x1 < 0 || a.y1 < 0 || a.x2 >= kW || a.y2 >= kH) return t;
    hx.refresh();
    t.drawings.push_back(screen_box_pixels(hx, t.box));
    for (int id : text_ids(label))
        for (int lang = 0; lang < 2; ++lang) {
            lv_label_set_text(label, lang_text_in(id, lang));
            hx.refresh();
            t.drawings.push_back(screen_box_pixels(hx, t.box));
        }
    return t;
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
            look.titles.push_back(title_of(hx, screen_widget(&g_screen_set, *field)));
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
