// Feeds arbitrary keypad-board reports (keys, faders, rocker, encoders, T-bar, take frames) through
// the board link's frame handler into the panel, and runs the keypad task, the LED task and the
// soft timers between them on a virtual clock, in and out of key-test mode. Every report is board
// input: none may crash the panel or leave an LED outside its table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/link_frame.h"
#include "common/virtual_clock.h"
#include "panelui/app/module_hooks.h"
#include "panelui/devices/board_link.h"
#include "panelui/panel/key_actions.h"
#include "panelui/panel/key_led_updaters.h"
#include "panelui/panel/keypad.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/startup_clock.h"

namespace {

constexpr size_t kReport = 6;  // kind, three data bytes, key-test flag, time step

struct Kind {
    uint8_t cmd, sub;
};
constexpr Kind kKinds[] = {
    {0x22, 1}, {0x22, 2}, {0x22, 3}, {0x22, 4}, {0x22, 5}, {0xA2, 0x18}, {0x78, 0}, {0x78, 8},
};

bool setup() {
    room_hooks_install();
    uart_link_init(0, board_frame_handler, [](const uint8_t*, size_t) {});
    uart_link(0).up = false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VirtualClock clock;
    static const bool ready = setup();
    (void)ready;
    keypad_state_reset();
    key_leds_state_reset();
    key_actions_state_reset();
    soft_timer_table().clear();
    startup_clock_reset();
    startup_done_mark();
    VirtualClock::advance(kKeypadStartDelayMs);
    task_process_keypad();
    for (size_t at = 0; at + kReport <= size; at += kReport) {
        const uint8_t* r = data + at;
        const Kind kind = kKinds[r[0] % (sizeof kKinds / sizeof kKinds[0])];
        LinkFrame frame{0, static_cast<uint8_t>(at), kind.cmd, kind.sub, r[1], r[2], r[3], 0};
        board_frame_handler(uart_link(0), frame);
        if (r[4] & 0x80) key_test_mode_set(!key_test_mode_get());
        VirtualClock::advance(r[5]);
        task_process_keypad();
        panel_led_task();
        soft_timer_run();
        for (int code = 0; code < 100; ++code) {
            const int colour = key_led_colour_get(code);
            if (colour < 0 || colour > 14) abort();
        }
    }
    return 0;
}
