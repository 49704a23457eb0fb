#include "panelui/app/main_loop.h"

#include <cstdio>

#include "common/time_util.h"
#include "panelui/app/auto_save.h"
#include "panelui/app/heartbeat_client.h"
#include "panelui/app/panel_stop.h"
#include "panelui/cloud/main_tasks.h"
#include "panelui/devices/board_link.h"
#include "panelui/engine/indicator_blink.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/record_disk_watch.h"
#include "panelui/engine/stream_link.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/gui/port/gui_start.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/mixer_startup.h"
#include "panelui/panel/keypad.h"
#include "panelui/remote/record_answers.h"
#include "panelui/remote/remote_cmd.h"
#include "panelui/runtime/input_queue.h"
#include "panelui/runtime/loop_wake.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/startup_clock.h"

namespace {
constexpr uint32_t kSlowPassMs = 50;
// Pace of the passes while input is recent: what every input waited for before.
constexpr uint32_t kPassPeriodMs = 1;
// Longest pause when idle: the display's refresh period, the shortest period of the loop's work
// (key events 50 ms, rocker 150 ms, LEDs 300 ms, indicators 1 s, status query 3 s).
constexpr uint32_t kIdleWaitMs = 10;
// Input (a board's bytes, a remote frame, a task) keeps the 1 ms pace this long, the key task's
// longest period, so queued key events and answers are handled as promptly as before. The
// engine's answers and the mixer's traffic do not: the pass that reads them handles them whole,
// and their polls (once a second, every 3 s) would otherwise keep an idle loop at 1 ms.
constexpr uint32_t kBusyWindowMs = 300;
}  // namespace

uint32_t main_loop_wait_ms(uint32_t last_input_ms) {
    if (!elapsed_ms(last_input_ms, kBusyWindowMs)) return kPassPeriodMs;
    uint32_t wait = soft_timer_ms_until_next(kIdleWaitMs);
    const uint32_t gui = gui_next_due_ms();
    if (gui < wait) wait = gui;
    return wait;
}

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
    output_session_step();     // the engine polls once a second, the record phase
    record_answers_poll();     // remote and cloud record requests answered from their outcome
    stream_urls_step();        // a stream URL file the loader thread has read
    gui_step();                // the pages draw the session's changes, then the toolkit's timers
    main_tasks_run();          // the cloud workers' hand-over to the main thread
    indicator_blink_tick();
    input_losses_say();  // events an input queue had no room for, with their count
    panel_stop_poll();   // SIGTERM: the requests that wait are answered, then the program ends
    const uint32_t length = static_cast<uint32_t>(now_ms()) - t;
    if (elapsed_ms(t, kSlowPassMs)) {
        std::printf("time out = %d\n", static_cast<int>(length));
        std::fflush(stdout);
    }
    return length;
}

void main_loop_run() {
    uint64_t paced_from = loop_wake_paced_count();
    uint32_t last_input = static_cast<uint32_t>(now_ms());
    for (;;) {
        const uint64_t seen = loop_wake_count();
        const uint64_t paced = loop_wake_paced_count();
        if (paced != paced_from) last_input = static_cast<uint32_t>(now_ms());
        paced_from = paced;
        main_loop_pass();
        // Anything handed over meanwhile (also during the pass) cuts the pause short.
        const uint32_t wait = main_loop_wait_ms(last_input);
        if (wait > 0) loop_wake_wait(seen, wait);
    }
}
