#include "panelui/tools/home_look.h"

#include <cstdlib>

#include "panelui/gui/screens/screen_set.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

// A pixel that differs this much (red, green and blue added) is drawn differently.
constexpr int kPixelDifference = 96;
// The menu shows when at most this share (1/n) of its pixels differ from its drawing.
constexpr int kShownShare = 20;

ScreenBox box_of(lv_obj_t* obj) {
    lv_area_t a;
    lv_obj_get_coords(obj, &a);
    return ScreenBox{a.x1, a.y1, lv_area_get_width(&a), lv_area_get_height(&a)};
}

}  // namespace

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
    for (int y = look.menu.y; y < look.menu.y + look.menu.h; ++y)
        for (int x = look.menu.x; x < look.menu.x + look.menu.w; ++x)
            look.drawn.push_back(hx.pixel(static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y)));
    look.ticking = {box_of(set.home_rec_time_label), box_of(set.home_onair_time_label)};
    return look;
}

bool screen_home_menu_1_shown(const HomeLook& look, const std::vector<uint32_t>& argb, int width,
                              int height) {
    const ScreenBox& b = look.menu;
    if (b.w <= 0 || b.h <= 0 || b.x < 0 || b.y < 0 || b.x + b.w > width || b.y + b.h > height ||
        argb.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    long differing = 0;
    size_t at = 0;
    for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x) {
            const uint32_t p = argb[static_cast<size_t>(y) * static_cast<size_t>(width) + x];
            const uint32_t q = look.drawn[at++];
            int d = 0;
            for (int shift : {0, 8, 16})
                d += std::abs(static_cast<int>((p >> shift) & 0xFF) -
                              static_cast<int>((q >> shift) & 0xFF));
            differing += d > kPixelDifference;
        }
    return differing * kShownShare <= static_cast<long>(b.w) * b.h;
}
