// The front panel's share of a main-loop pass: a whole pass with the panel idle, the panel key
// task idle, and the panel key task when every LED group changed and is sent. A virtual clock
// holds time still (or steps it by the LED period), the keypad link sends into a byte counter,
// the device root is a temporary folder, and the programs' console lines go to /dev/null; the
// figures are printed on the original standard output.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/virtual_clock.h"
#include "panelui/app/main_loop.h"
#include "panelui/app/module_hooks.h"
#include "panelui/devices/board_link.h"
#include "panelui/panel/key_led_updaters.h"
#include "panelui/panel/keypad.h"
#include "panelui/runtime/startup_clock.h"
#include "platform/host_paths.h"

namespace {

size_t g_sent = 0;

// Start-up finished, both panel tasks started and the LEDs settled.
void panel_started(VirtualClock&) {
    room_hooks_install();
    uart_link_init(0, board_frame_handler, [](const uint8_t*, size_t length) { g_sent += length; });
    uart_link(0).up = false;
    startup_clock_reset();
    startup_done_mark();
    VirtualClock::advance(kKeypadStartDelayMs);
    for (int i = 0; i < 4; ++i) {
        panel_key_task();
        VirtualClock::advance(kLedUpdateMs);
    }
}

void BM_MainLoopPassPanelIdle(benchmark::State& state) {
    VirtualClock clock;
    panel_started(clock);
    main_loop_pass();
    for (auto _ : state)
        main_loop_pass();
}
BENCHMARK(BM_MainLoopPassPanelIdle);

void BM_PanelKeyTaskIdle(benchmark::State& state) {
    VirtualClock clock;
    panel_started(clock);
    for (auto _ : state)
        panel_key_task();
}
BENCHMARK(BM_PanelKeyTaskIdle);

void BM_PanelKeyTaskEveryLedGroup(benchmark::State& state) {
    VirtualClock clock;
    panel_started(clock);
    g_sent = 0;
    for (auto _ : state) {
        key_led_caches_reset();
        VirtualClock::advance(kLedUpdateMs);
        panel_key_task();
    }
    state.counters["bytes_per_pass"] =
        benchmark::Counter(static_cast<double>(g_sent) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PanelKeyTaskEveryLedGroup);

}  // namespace

int main(int argc, char** argv) {
    // Before the console is taken away: --help prints the usage, an unknown argument is refused.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    // Nothing the passes do may touch the host: a device root of its own.
    char root[] = "/tmp/panel-bench-XXXXXX";
    if (!mkdtemp(root)) return 1;
    host::set_device_root(root);
    const int console = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    std::fflush(stdout);
    dup2(null, STDOUT_FILENO);
    std::ofstream out("/dev/fd/" + std::to_string(console));
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&out);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(root);
    return 0;
}
