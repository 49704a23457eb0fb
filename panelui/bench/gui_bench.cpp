// The GUI's costs on the main loop: an idle gui_step (all screens built, nothing to redraw) and
// a full-screen flush into the overlay against a plain copy of the same 8 MB.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "panelui/gui/port/gui_start.h"
#include "panelui/gui/port/osd_display.h"
#include "platform/host_paths.h"

namespace {

// Created on first use and kept until the program ends, so the draw target pointer stays valid
// after a benchmark returns, and the flush and the copy write to the same memory.
std::vector<uint32_t>& overlay() {
    static std::vector<uint32_t> o(kOsdPixels, 0);
    return o;
}

void BM_IdleGuiStep(benchmark::State& state) {
    char root[] = "/tmp/gui_bench_XXXXXX";
    if (!mkdtemp(root)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // The library may call this function several times while it settles on an iteration count, so
    // each call puts back the root it found and stops the GUI it started.
    const std::string previous_root = host::device_root();
    host::set_device_root(root);
    osd_draw_target_set(overlay().data());
    ui_start();
    for (int i = 0; i < 50; ++i)
        gui_step();  // the first render
    for (auto _ : state)
        benchmark::DoNotOptimize(gui_step());
    ui_stop();
    host::set_device_root(previous_root);
}
BENCHMARK(BM_IdleGuiStep)->Unit(benchmark::kMicrosecond);

void BM_FullScreenFlush(benchmark::State& state) {
    std::vector<lv_color_t> px(kOsdPixels);
    // Each pixel differs in its low bits under a top byte of 0xFF: pixel 1 becomes 0xFF000001.
    for (size_t i = 0; i < px.size(); ++i)
        px[i].full = static_cast<uint32_t>(i) | 0xFF000000u;
    osd_draw_target_set(overlay().data());
    lv_disp_draw_buf_t buf{};
    lv_disp_drv_t drv{};
    drv.draw_buf = &buf;
    // LVGL area corners are inclusive, hence the minus one: the area covers exactly the kOsdPixels
    // values in px.
    const lv_area_t area{0, 0, kOsdWidth - 1, kOsdHeight - 1};
    for (auto _ : state) {
        osd_flush(&drv, &area, px.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kOsdPixels * 4);
}
BENCHMARK(BM_FullScreenFlush)->Unit(benchmark::kMillisecond);

void BM_Memcpy8MB(benchmark::State& state) {
    std::vector<uint32_t> src(kOsdPixels, 0x12345678u);
    for (auto _ : state) {
        std::memcpy(overlay().data(), src.data(), src.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kOsdPixels * 4);
}
BENCHMARK(BM_Memcpy8MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
