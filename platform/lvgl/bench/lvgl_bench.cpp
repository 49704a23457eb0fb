// Cost of a full 1920x1080 redraw against plainly clearing and copying the same buffer, and of
// an lv_timer_handler pass with nothing to do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

constexpr lv_coord_t kW = 1920, kH = 1080;

// A typical screen: the frame with its border, a translucent panel and a few rounded buttons.
void build_screen() {
    lv_obj_t* scr = lv_scr_act();
    lv_obj_t* frame = lv_obj_create(scr);
    lv_obj_set_size(frame, kW, kH);
    lv_obj_set_style_border_width(frame, 8, 0);
    lv_obj_set_style_border_color(frame, lv_color_hex(0x808080), 0);
    lv_obj_t* panel = lv_obj_create(scr);
    lv_obj_set_pos(panel, 0, 540);
    lv_obj_set_size(panel, 1920, 540);
    lv_obj_set_style_bg_color(panel, lv_color_hex(0x3F3F3F), 0);
    // Makes the panel's fill opaque, so the frame's fill does not show through it.
    lv_obj_set_style_bg_opa(panel, LV_OPA_COVER, 0);
    lv_obj_set_style_border_width(panel, 2, 0);
    lv_obj_set_style_border_color(panel, lv_color_hex(0x2195F6), 0);
    // The buttons start at x = 40, 270 and so on up to 1650, so the last one ends at 1850, inside
    // the 1920 wide panel.
    for (int i = 0; i < 8; ++i) {
        lv_obj_t* b = lv_btn_create(panel);
        lv_obj_set_pos(b, (lv_coord_t)(40 + i * 230), 60);
        lv_obj_set_size(b, 200, 120);
        lv_obj_set_style_radius(b, 20, 0);
        lv_obj_set_style_bg_color(b, lv_color_hex(0x292929), 0);
    }
}

void BM_FullScreenRedraw(benchmark::State& state) {
    lvgl_testkit::Harness hx(kW, kH);
    build_screen();
    // Keeps the work of the first passes over a new screen out of the timed loop.
    hx.run(20);
    lv_disp_t* d = hx.disp();
    for (auto _ : state) {
        // Without a newly invalidated area the refresh would have nothing to draw. Calling the
        // refresh function directly also avoids waiting for its timer to come due.
        lv_obj_invalidate(lv_scr_act());
        _lv_disp_refr_timer(d->refr_timer);
        benchmark::DoNotOptimize(hx.frame().data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)kW * kH * 4);
}
BENCHMARK(BM_FullScreenRedraw)->Unit(benchmark::kMillisecond);

void BM_PlainMemsetAndMemcpy(benchmark::State& state) {
    std::vector<uint32_t> buf((size_t)kW * kH), out((size_t)kW * kH);
    for (auto _ : state) {
        memset(buf.data(), 0, buf.size() * 4);
        memcpy(out.data(), buf.data(), buf.size() * 4);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the buffer once, 8294400 bytes, although a pass both clears and copies it, so the
    // rate compares directly with that of the redraw.
    state.SetBytesProcessed(state.iterations() * (int64_t)kW * kH * 4);
}
BENCHMARK(BM_PlainMemsetAndMemcpy)->Unit(benchmark::kMillisecond);

void BM_IdleTimerHandler(benchmark::State& state) {
    lvgl_testkit::Harness hx(kW, kH);
    build_screen();
    hx.run(20);
    for (auto _ : state) {
        // Moves the clock by 1 ms per pass, so a timer with a 10 ms period is due in at most about
        // every tenth pass and the result is an average.
        lv_tick_inc(1);
        benchmark::DoNotOptimize(lv_timer_handler());
    }
}
BENCHMARK(BM_IdleTimerHandler);

}  // namespace

BENCHMARK_MAIN();
