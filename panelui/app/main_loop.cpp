#include "panelui/app/main_loop.h"

#include <cstdio>

#include "common/time_util.h"
#include "panelui/app/heartbeat_client.h"
#include "panelui/cloud/main_tasks.h"
#include "panelui/devices/board_link.h"
#include "panelui/devices/indicator_blink.h"
#include "panelui/devices/record_disk_check.h"
#include "panelui/engine/stream_link.h"
#include "panelui/gui/port/gui_start.h"
#include "panelui/mixer/mixer_startup.h"
#include "panelui/panel/keypad.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_cmd.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/startup_clock.h"
#include "panelui/settings/auto_save.h"

namespace {
constexpr uint32_t kSlowPassMs = 50;
constexpr uint32_t kPassPeriodMs = 1;
}  // namespace

uint32_t main_loop_pass() {
    const uint32_t t = static_cast<uint32_t>(now_ms());
    heartbeat_alive_set();
    main_loop_tick_mark();
    mixer_loop_status_step();  // the status query every 3000 ms (the first pass at once)
    remote_cmd_poll();
    mixer_loop_poll_step();
    stream_link_poll();
    soft_timer_run();
    panel_key_task();  // serial board links, key events, key LEDs
    auto_save_tick();
    record_disk_check_poll();  // a disk that came or went since the last pass
    gui_step();                // output page task, then the toolkit's timer handler
    main_tasks_run();          // the cloud workers' hand-over to the main thread
    indicator_blink_tick();
    const uint32_t length = static_cast<uint32_t>(now_ms()) - t;
    if (elapsed_ms(t, kSlowPassMs)) {
        std::printf("time out = %d\n", static_cast<int>(length));
        std::fflush(stdout);
    }
    return length;
}

void main_loop_run() {
    for (;;) {
        const uint64_t seen = command_channel_arrivals();
        main_loop_pass();
        // A remote request cuts the pause short.
        command_channel_wait(seen, kPassPeriodMs);
    }
}
