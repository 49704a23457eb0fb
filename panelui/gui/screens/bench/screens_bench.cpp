// screens_bench: what each built screen costs. For every screen with a builder: the time one
// build takes, the heap bytes and toolkit objects the screen holds, and the time of one full
// render of it (1920 x 1080, transparent overlay). Times are medians of several runs. First
// the whole start-up build as the GUI start does it.
//
//   screens_bench [runs]      (default 15)
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "panelui/gui/screens/screen_set.h"
#include "panelui/gui/screens/screen_table.h"
#include "platform/lvgl/testkit/lvgl_testkit.h"
#include "platform/testing/bench_args.h"

namespace {

using Clock = std::chrono::steady_clock;

struct BenchScreen {
    const char* name;
    ScreenBuilder build;
    lv_obj_t* ScreenSet::*scr;
};

const BenchScreen kScreens[] = {
    {"home", setup_screen_home, &ScreenSet::home_scr},
    {"input", setup_screen_input, &ScreenSet::input_scr},
    {"output", setup_screen_output, &ScreenSet::output_scr},
    {"record_config", setup_screen_record_config, &ScreenSet::record_config_scr},
    {"ndi_decoder", setup_screen_ndi_decoder, &ScreenSet::ndi_decoder_scr},
    {"img_lib", setup_screen_img_lib, &ScreenSet::img_lib_scr},
    {"views", setup_screen_views, &ScreenSet::views_scr},
    {"effect", setup_screen_effect, &ScreenSet::effect_scr},
    {"ptz", setup_screen_ptz, &ScreenSet::ptz_scr},
    {"ptz_setting", setup_screen_ptz_setting, &ScreenSet::ptz_setting_scr},
    {"chroma_key", setup_screen_chroma_key, &ScreenSet::chroma_key_scr},
    {"pip", setup_screen_pip, &ScreenSet::pip_scr},
    {"pip_adjust", setup_screen_pip_adjust, &ScreenSet::pip_adjust_scr},
    {"custom_format", setup_screen_custom_format, &ScreenSet::custom_format_scr},
    {"tips", setup_screen_tips, &ScreenSet::tips_scr},
    {"media", setup_screen_media, &ScreenSet::media_scr},
    {"setting", setup_screen_setting, &ScreenSet::setting_scr},
    {"update", setup_screen_update, &ScreenSet::update_scr},
    {"audio", setup_screen_audio, &ScreenSet::audio_scr},
    {"audio_advanced", setup_screen_audio_advanced, &ScreenSet::audio_advanced_scr},
    {"audio_effect", setup_screen_audio_effect, &ScreenSet::audio_effect_scr},
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

uint32_t objects_below(const lv_obj_t* obj) {
    uint32_t n = 1;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        n += objects_below(lv_obj_get_child(obj, (int32_t)i));
    return n;
}

size_t heap_in_use() {
    return mallinfo2().uordblks;
}

// The whole start-up build (create_all_screens): time, heap bytes and objects of all screens it
// builds, measured once since the screens stay.
void bench_startup(ScreenSet* ui) {
    size_t before = heap_in_use();
    Clock::time_point t0 = Clock::now();
    create_all_screens(ui);
    double ms = ms_since(t0);
    size_t heap = heap_in_use() - before;
    uint32_t objects = 0;
    int screens = 0;
    for (const ScreenInfo& s : screen_table()) {
        lv_obj_t* scr = screen_obj(ui, s);
        if (!scr) continue;
        objects += objects_below(scr);
        ++screens;
    }
    printf("%-14s %10.3f %12zu %8u %10s  (%d screens built, the first home not counted)\n",
           "start-up", ms, heap, objects, "-", screens);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: screens_bench [runs]   (default 15)";
    if (testing_support::bench_help_asked(argc, argv, kUsage)) return 0;
    int runs = 15;
    if (argc > 2 || (argc > 1 && !testing_support::bench_number(argv[1], 1, runs, kUsage)))
        return 2;
    lvgl_testkit::Harness hx(1920, 1080);
    ScreenSet* ui = &g_screen_set;
    gui_setup(ui);                             // the fonts' glyph caches warm up here
    lv_obj_t* blank = lv_obj_create(nullptr);  // shown while a measured screen is deleted

    printf("%-14s %10s %12s %8s %10s\n", "screen", "build ms", "heap bytes", "objects",
           "render ms");
    bench_startup(ui);
    for (const BenchScreen& s : kScreens) {
        std::vector<double> build_ms, render_ms;
        size_t heap = 0;
        uint32_t objects = 0;
        for (int i = 0; i < runs; ++i) {
            // The screen set points into the screen built last; the builds of later screens
            // restyle some of its widgets, so a build is deleted only once a newer one replaced it.
            lv_obj_t* replaced = ui->*s.scr;
            size_t before = heap_in_use();
            Clock::time_point t0 = Clock::now();
            s.build(ui);
            build_ms.push_back(ms_since(t0));
            heap = heap_in_use() - before;
            lv_obj_t* scr = ui->*s.scr;
            objects = objects_below(scr);

            lv_disp_load_scr(scr);
            lv_obj_invalidate(scr);
            t0 = Clock::now();
            lv_refr_now(hx.disp());
            render_ms.push_back(ms_since(t0));
            lv_disp_load_scr(blank);
            if (replaced && replaced != scr) lv_obj_del(replaced);
        }
        printf("%-14s %10.3f %12zu %8u %10.3f\n", s.name, median(build_ms), heap, objects,
               median(render_ms));
    }
    return 0;
}
