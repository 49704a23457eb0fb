/*
 * Reads times by drawing and comparing: the home screen is built in a headless harness, each label
 * is redrawn with candidate digits, and its pixels are counted against the same place in the
 * picture. Both labels share one harness and are read one after the other, with the menus hidden
 * first so that they cannot cover the drawing.
 */
#include "panelui/tools/screen_times.h"

#include <cstdlib>

#include "panelui/gui/screens/screen_set.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

// A pixel that differs this much (red, green and blue added) is drawn differently.
constexpr int kPixelDifference = 96;
// A time is read when at most this share (1/n) of its label's pixels differ from the picture.
constexpr int kReadShare = 20;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

Box box_of(lv_obj_t* obj) {
    lv_area_t a;
    lv_obj_get_coords(obj, &a);
    return Box{a.x1, a.y1, lv_area_get_width(&a), lv_area_get_height(&a)};
}

// Counts the pixels of `b` that differ by more than kPixelDifference; a sum of exactly 96 still
// matches. Alpha is not compared. The box must lie inside both the picture and the harness frame,
// as no index is checked.
int differing(const lvgl_testkit::Harness& hx, const std::vector<uint32_t>& argb, int width,
              const Box& b) {
    int n = 0;
    for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x) {
            const uint32_t p = argb[static_cast<size_t>(y) * static_cast<size_t>(width) + x];
            const uint32_t q = hx.pixel(static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y));
            int d = 0;
            for (int shift : {0, 8, 16})
                d += std::abs(static_cast<int>((p >> shift) & 0xFF) -
                              static_cast<int>((q >> shift) & 0xFF));
            n += d > kPixelDifference;
        }
    return n;
}

std::string read_label(lvgl_testkit::Harness& hx, lv_obj_t* label,
                       const std::vector<uint32_t>& argb, int width) {
    // Taken once, before the text changes, so all candidates are counted over the same area.
    const Box b = box_of(label);
    std::string text = "000:00:00";
    const auto drawn_differing = [&](const std::string& t) {
        lv_label_set_text(label, t.c_str());
        hx.refresh();
        return differing(hx, argb, width, b);
    };
    // Settles one place at a time, left to right, with the places after it still '0'. Seven digits
    // take 70 drawings, and the check at the end one more.
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == ':') continue;
        char best = '0';
        int best_count = -1;
        for (char digit = '0'; digit <= '9'; ++digit) {
            std::string t = text;
            t[at] = digit;
            const int count = drawn_differing(t);
            // On a tie the lower digit stays; -1 marks that nothing has been counted yet.
            if (best_count < 0 || count < best_count) {
                best_count = count;
                best = digit;
            }
        }
        text[at] = best;
    }
    // With a label of 100 x 40, 200 differing pixels still read (200 * 20 = 4000), while 201 give
    // "?".
    if (drawn_differing(text) * kReadShare > b.w * b.h) return "?";
    return text;
}

}  // namespace

ScreenTimes screen_times_read(const std::vector<uint32_t>& argb, int width, int height) {
    ScreenTimes out;
    // A picture of another size, or one with too few pixels, keeps the "?" defaults.
    if (width != 1920 || height != 1080 || argb.size() < static_cast<size_t>(width) * height)
        return out;
    lvgl_testkit::Harness hx{1920, 1080};
    ScreenSet set{};
    setup_screen_home(&set);
    // The home screen as it stands with the menu closed.
    lv_obj_add_flag(set.home_menu_1_cont, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_flag(set.home_menu_2_cont, LV_OBJ_FLAG_HIDDEN);
    lv_disp_load_scr(set.home_scr);
    // The layout must be done before read_label asks for the labels' coordinates.
    hx.refresh();
    out.rec = read_label(hx, set.home_rec_time_label, argb, width);
    out.on_air = read_label(hx, set.home_onair_time_label, argb, width);
    return out;
}
