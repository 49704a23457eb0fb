#include "panelui/gui/port/gui_start.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "common/time_util.h"
#include "lvgl.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/board_status.h"
#include "panelui/gui/pages/gui_pages.h"
#include "panelui/gui/pages/page_language.h"
#include "panelui/gui/port/encoder_input.h"
#include "panelui/gui/port/evdev_touch.h"
#include "panelui/gui/port/input_devices.h"
#include "panelui/gui/port/osd_display.h"
#include "panelui/gui/port/time_sync.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/runtime/soft_timers.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"

namespace {

// The tick thread's pace; gui_step brings the tick up to the clock before every toolkit pass, so
// what the toolkit reads is exact to the millisecond however rarely the thread wakes (an idle
// control program wakes about 200 times a second in all).
constexpr uint32_t kTickThreadMs = 100;

std::atomic<bool> g_tick_run{false};
std::thread g_tick_thread;
// Monotonic milliseconds up to which the toolkit's tick has been counted.
std::atomic<uint64_t> g_tick_clock{0};
bool g_running = false;
uint32_t g_next_ms = kGuiIdleNextMs;

// Adds the milliseconds since the last call (from either thread) to the toolkit's tick; each
// millisecond is counted once.
void tick_catch_up() {
    const uint64_t now = static_cast<uint64_t>(monotonic_ms());
    uint64_t prev = g_tick_clock.load();
    while (now > prev && !g_tick_clock.compare_exchange_weak(prev, now)) {
    }
    if (now > prev) lv_tick_inc(static_cast<uint32_t>(now - prev));
}

void tick_loop() {
    while (g_tick_run.load(std::memory_order_relaxed)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTickThreadMs));
        tick_catch_up();
    }
}

}  // namespace

bool gui_running() {
    return g_running;
}

void gui_late_step() {
    usb_camera_inputs_restore();
    gui_pages_late_step();
    // Stores the language unchanged and re-texts every screen once (the builders write English).
    page_language_set(page_language_get());
}

void ui_start() {
    if (g_running) return;
    lv_init();
    const bool display = osd_display_init();
    if (display) {
        input_devices_init(host::device_path("/dev/input/event0"));
        gui_setup(&g_screen_set);
        create_all_screens(&g_screen_set);
        soft_timer_start(gui_late_step, kGuiLateStepDelayMs);
        g_running = true;
    }
    g_tick_clock = static_cast<uint64_t>(monotonic_ms());
    g_tick_run = true;
    g_tick_thread = host::thread_start(tick_loop);
    if (!g_tick_thread.joinable())
        std::printf("GUI tick thread not started: the main loop advances the tick each pass\n");
    disk_scan_start();  // runs with or without a display
    gui_picture_queries_send();
    time_sync_start();
}

void gui_picture_queries_send() {
    link_send_a53(146, 1, 0, 0, 0);
    link_send_a53(147, 1, 0, 0, 0);
    link_send_a53(146, 33, 0, 0, 0);
}

int gui_step_pages_only() {
    gui_pages_step();
    return 0;
}

int gui_step() {
    gui_pages_step();
    if (g_running) tick_catch_up();
    g_next_ms = g_running ? lv_timer_handler() : kGuiIdleNextMs;
    return 0;
}

uint32_t gui_next_due_ms() {
    return g_next_ms;
}

void ui_stop() {
    time_sync_stop();
    g_tick_run = false;
    if (g_tick_thread.joinable()) g_tick_thread.join();
    soft_timer_stop(gui_late_step);
    disk_scan_stop();
    if (g_running) {
        evdev_close();
        encoder_reader_reset();
        lv_deinit();
        g_screen_set = ScreenSet{};
        gui_pages_forget_widgets();
    }
    g_running = false;
}
