#include "panelui/tools/home_look.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "panelui/gui/screens/screen_set.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

// A pixel that differs this much (alpha, red, green and blue added) is drawn differently: a
// drawing over the video differs from an opaque one by its alpha.
constexpr int kPixelDifference = 96;
// A drawing shows when at most this share (1/n) of its pixels differ from the picture.
constexpr int kShownShare = 20;
// ... and at most this share (1/n) of its ink: half, so that a focused button's ring on the home
// menu's second page (three buttons' ink) does not hide the menu, while a plain panel, which has
// none of the ink, never shows it.
constexpr int kInkShare = 2;

bool pixels_differ(uint32_t p, uint32_t q) {
    int d = 0;
    for (int shift : {0, 8, 16, 24})
        d +=
            std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
    return d > kPixelDifference;
}

// The colour most of `pixels` have (counted on a sample of a large drawing).
uint32_t most_common(const std::vector<uint32_t>& pixels) {
    std::unordered_map<uint32_t, int> counts;
    const size_t step = std::max<size_t>(1, pixels.size() / 8192);
    uint32_t best = pixels.empty() ? 0 : pixels[0];
    int best_count = 0;
    for (size_t i = 0; i < pixels.size(); i += step) {
        const int n = ++counts[pixels[i]];
        if (n > best_count) {
            best_count = n;
            best = pixels[i];
        }
    }
    return best;
}

// The indicator labels' colours while lit and dark (as the home page sets them).
constexpr uint32_t kLitRgb = 0xFF0000;
constexpr uint32_t kDarkRgb = 0xFFFFFF;

ScreenBox box_of(lv_obj_t* obj) {
    lv_area_t a;
    lv_obj_get_coords(obj, &a);
    return ScreenBox{a.x1, a.y1, lv_area_get_width(&a), lv_area_get_height(&a)};
}

BlinkLabel blink_label(lvgl_testkit::Harness& hx, lv_obj_t* label) {
    BlinkLabel out;
    out.box = box_of(label);
    lv_obj_set_style_text_color(label, lv_color_hex(kLitRgb), 0);
    hx.refresh();
    out.lit = screen_box_pixels(hx, out.box);
    lv_obj_set_style_text_color(label, lv_color_hex(kDarkRgb), 0);
    hx.refresh();
    out.dark = screen_box_pixels(hx, out.box);
    return out;
}

}  // namespace

std::vector<uint32_t> screen_box_pixels(const lvgl_testkit::Harness& hx, const ScreenBox& b) {
    std::vector<uint32_t> px;
    for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x)
            px.push_back(hx.pixel(static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y)));
    return px;
}

bool screen_drawing_shown(const ScreenBox& b, const std::vector<uint32_t>& drawn,
                          const std::vector<uint32_t>& argb, int width, int height) {
    if (b.w <= 0 || b.h <= 0 || b.x < 0 || b.y < 0 || b.x + b.w > width || b.y + b.h > height ||
        argb.size() < static_cast<size_t>(width) * static_cast<size_t>(height) ||
        drawn.size() != static_cast<size_t>(b.w) * static_cast<size_t>(b.h))
        return false;
    // The drawing's ink: what differs from its ground, the colour most of it has (the text, the
    // icons). A picture of a plain panel there shows none of it. (Its corner is no measure: a
    // panel's outline there made the whole panel ink, and a plain panel showed the home menu.)
    const uint32_t ground = most_common(drawn);
    long differing = 0, ink = 0;
    size_t at = 0;
    for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x) {
            const uint32_t q = drawn[at++];
            differing +=
                pixels_differ(argb[static_cast<size_t>(y) * static_cast<size_t>(width) + x], q);
            ink += pixels_differ(ground, q);
        }
    // A drawing without ink (a title left empty) tells nothing: any plain panel would show it.
    return ink > 0 && differing * kShownShare <= static_cast<long>(b.w) * b.h &&
           differing * kInkShare <= ink;
}

HomeLook screen_home_look() {
    HomeLook look;
    lvgl_testkit::Harness hx{1920, 1080};
    ScreenSet set{};
    setup_screen_home(&set);
    lv_obj_clear_flag(set.home_menu_1_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_flag(set.home_menu_2_cont, LV_OBJ_FLAG_HIDDEN);
    lv_disp_load_scr(set.home_scr);
    hx.refresh();
    look.menu = box_of(set.home_menu_1_cont);
    look.drawn = screen_box_pixels(hx, look.menu);
    lv_obj_add_flag(set.home_menu_1_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_clear_flag(set.home_menu_2_cont, LV_OBJ_FLAG_HIDDEN);
    hx.refresh();
    look.menu_2 = box_of(set.home_menu_2_cont);
    look.drawn_2 = screen_box_pixels(hx, look.menu_2);
    // The menu covers the indicators: they show with it closed.
    lv_obj_add_flag(set.home_menu_2_cont, LV_OBJ_FLAG_HIDDEN);
    hx.refresh();
    look.labels = {blink_label(hx, set.home_rec_label), blink_label(hx, set.home_onair_label)};
    look.tiles = {box_of(set.home_rec_label), box_of(set.home_onair_label),
                  box_of(set.home_rec_time_label), box_of(set.home_onair_time_label)};
    return look;
}

bool screen_home_menu_1_shown(const HomeLook& look, const std::vector<uint32_t>& argb, int width,
                              int height) {
    return screen_drawing_shown(look.menu, look.drawn, argb, width, height);
}

bool screen_home_menu_2_shown(const HomeLook& look, const std::vector<uint32_t>& argb, int width,
                              int height) {
    return screen_drawing_shown(look.menu_2, look.drawn_2, argb, width, height);
}

bool screen_home_indicators_shown(const HomeLook& look, const std::vector<uint32_t>& argb,
                                  int width, int height) {
    if (look.labels.empty()) return false;
    for (const BlinkLabel& l : look.labels)
        if (!screen_drawing_shown(l.box, l.lit, argb, width, height) &&
            !screen_drawing_shown(l.box, l.dark, argb, width, height))
            return false;
    return true;
}
