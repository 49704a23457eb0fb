// screen_snapshot: builds every screen as the GUI start does (headless, 1920 x 1080), shows one
// and writes it as a PNG, so the screens can be looked at without the device.
//
//   screen_snapshot <screen> out.png [--show F]... [--hide F]...
//                   [--state F=checked|pressed|disabled|focused]... [--backdrop]
//   screen_snapshot --list              each screen prefix in record order, with its widget count
//   screen_snapshot --fields <screen>   its fields in record order: kind, x, y, w, h, hidden/shown
//
// Fields are named as in ScreenSet ("output_rate_low_btn") or without the screen's prefix
// ("rate_low_btn"). The PNG is straight-alpha RGBA: transparent where the overlay shows the
// video; --backdrop lays it over a drawn multiview instead. Unknown names are listed on stderr,
// the exit status is then 2 and no file is written.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "panelui/gui/screens/screen_set.h"
#include "panelui/gui/screens/screen_table.h"
#include "panelui/tools/screen_build.h"
#include "panelui/tools/screen_snapshot_args.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"
#include "platform/port_settings.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

enum Exit { kOk = 0, kWriteFailed = 1, kUsage = 2 };

void usage(FILE* to) {
    fprintf(
        to,
        "usage: screen_snapshot <screen> out.png [--show F]... [--hide F]...\n"
        "                       [--state F=checked|pressed|disabled|focused]... "
        "[--backdrop]\n"
        "       screen_snapshot --list\n"
        "       screen_snapshot --fields <screen>\n"
        "Builds every touch screen headless (1920 x 1080) and writes <screen> as an RGBA PNG,\n"
        "transparent where the overlay shows the video; --backdrop draws a multiview under it.\n"
        "Fields are named as in ScreenSet or without the screen's prefix (--fields lists them).\n");
}

void list_screens(FILE* out) {
    for (const ScreenInfo& s : screen_table())
        fprintf(out, "%s %zu\n", s.prefix, s.widget_count);
}

void list_fields_of(const ScreenInfo& s, FILE* out) {
    for (size_t i = 0; i < s.widget_count; ++i)
        fprintf(out, "  %s\n", s.widgets[i].name);
}

const ScreenInfo* find_screen_or_list(const std::string& name) {
    const ScreenInfo* s = screen_find(name);
    if (s) return s;
    fprintf(stderr, "unknown screen: %s\nscreens:\n", name.c_str());
    for (const ScreenInfo& known : screen_table())
        fprintf(stderr, "  %s\n", known.prefix);
    return nullptr;
}

int print_fields(const std::string& name) {
    const ScreenInfo* s = find_screen_or_list(name);
    if (!s) return kUsage;
    lvgl_testkit::Harness hx(kW, kH);
    screens_build_detached();
    lv_obj_t* scr = screen_obj(&g_screen_set, *s);
    if (scr) lv_obj_update_layout(scr);
    for (size_t i = 0; i < s->widget_count; ++i) {
        const ScreenFieldInfo& f = s->widgets[i];
        lv_obj_t* obj = screen_widget(&g_screen_set, f);
        std::string kind = screen_field_kind(f.name);
        if (!obj) {
            printf("%s %s not built\n", f.name, kind.c_str());
            continue;
        }
        lv_area_t a;
        lv_obj_get_coords(obj, &a);
        printf("%s %s %d %d %d %d %s\n", f.name, kind.c_str(), a.x1, a.y1, lv_area_get_width(&a),
               lv_area_get_height(&a),
               lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN) ? "hidden" : "shown");
    }
    return kOk;
}

// A stand-in for the live multiview: preview and programme windows, six input cells, the audio
// meters and the status cell, each in its own colour with a soft gradient.
std::vector<uint32_t> multiview_pattern() {
    struct Window {
        int x, y, w, h;
        uint32_t rgb;
    };
    const Window windows[] = {
        {0, 0, 960, 540, 0x1F5F3A},     {960, 0, 960, 540, 0x6A2222},
        {0, 540, 480, 270, 0x2B4A7A},   {480, 540, 480, 270, 0x6B5A22},
        {960, 540, 480, 270, 0x4A2B6B}, {1440, 540, 480, 270, 0x22606A},
        {0, 810, 480, 270, 0x5C3A1F},   {480, 810, 480, 270, 0x3A5C1F},
        {960, 810, 480, 270, 0x1A1A1A}, {1440, 810, 480, 270, 0x202830},
    };
    std::vector<uint32_t> px((size_t)kW * kH, 0xFF000000u);
    for (const Window& w : windows)
        for (int y = w.y; y < w.y + w.h; ++y)
            for (int x = w.x; x < w.x + w.w; ++x) {
                int shade = 64 + 128 * (x - w.x + y - w.y) / (w.w + w.h);
                uint32_t r = ((w.rgb >> 16) & 0xFF) * shade / 128;
                uint32_t g = ((w.rgb >> 8) & 0xFF) * shade / 128;
                uint32_t b = (w.rgb & 0xFF) * shade / 128;
                px[(size_t)y * kW + x] = 0xFF000000u | (LV_MIN(r, 255u) << 16) |
                                         (LV_MIN(g, 255u) << 8) | LV_MIN(b, 255u);
            }
    // Audio meters: four green bars in the seventh cell.
    for (int m = 0; m < 4; ++m)
        for (int y = 870 + m * 12; y < 1060; ++y)
            for (int x = 1000 + m * 118; x < 1030 + m * 118; ++x)
                px[(size_t)y * kW + x] = y < 920 ? 0xFFE0C020u : 0xFF20C040u;
    return px;
}

// Straight-alpha GUI pixel over an opaque backdrop pixel.
uint32_t over(uint32_t gui, uint32_t back) {
    uint32_t a = gui >> 24;
    uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        uint32_t f = (gui >> s) & 0xFF, b = (back >> s) & 0xFF;
        out |= ((f * a + b * (255 - a) + 127) / 255) << s;
    }
    return out;
}

int snapshot(const SnapshotArgs& o) {
    const ScreenInfo* s = find_screen_or_list(o.screen);
    if (!s) return kUsage;
    std::vector<std::string> unknown = snapshot_unknown_fields(*s, o);
    for (const std::string& name : unknown)
        fprintf(stderr, "unknown field of %s: %s\n", s->prefix, name.c_str());
    if (!unknown.empty()) {
        fprintf(stderr, "fields of %s:\n", s->prefix);
        list_fields_of(*s, stderr);
        return kUsage;
    }

    lvgl_testkit::Harness hx(kW, kH);
    screens_build_detached();
    lv_obj_t* scr = screen_obj(&g_screen_set, *s);
    if (!scr) {
        fprintf(stderr, "screen %s is not built yet\n", s->prefix);
        return kUsage;
    }
    lv_disp_load_scr(scr);
    for (const SnapshotFieldAction& a : o.actions) {
        lv_obj_t* obj = screen_widget(&g_screen_set, *snapshot_find_field(*s, a.field));
        if (a.kind == SnapshotFieldAction::kShow) lv_obj_clear_flag(obj, LV_OBJ_FLAG_HIDDEN);
        if (a.kind == SnapshotFieldAction::kHide) lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
        if (a.kind == SnapshotFieldAction::kState) lv_obj_add_state(obj, a.state);
    }
    hx.run(20);

    std::vector<uint32_t> px = hx.frame();
    if (o.backdrop) {
        std::vector<uint32_t> back = multiview_pattern();
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = over(px[i], back[i]);
    }
    if (!lvgl_testkit::write_png(o.out, px.data(), kW, kH, kW)) {
        fprintf(stderr, "cannot write %s\n", o.out.c_str());
        remove(o.out.c_str());
        return kWriteFailed;
    }
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    // It links the code that reads the ports: a bad port setting is refused here as by every
    // program that does.
    if (!host::port_settings_usable("screen_snapshot")) return 2;
    SnapshotArgs args = snapshot_parse_args(std::vector<std::string>(argv + 1, argv + argc));
    switch (args.mode) {
        case SnapshotArgs::kHelp:
            usage(stdout);
            return kOk;
        case SnapshotArgs::kList:
            list_screens(stdout);
            return kOk;
        case SnapshotArgs::kFields:
            return print_fields(args.screen);
        case SnapshotArgs::kSnapshot:
            return snapshot(args);
        case SnapshotArgs::kUsage:
            break;
    }
    if (!args.error.empty()) fprintf(stderr, "%s\n", args.error.c_str());
    usage(stderr);
    return kUsage;
}
