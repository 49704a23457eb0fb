// The keypad task: pacing, the keypad lock, key-test routing, and the T-bar-mode exit.
#include <cstdio>

#include "common/time_util.h"
#include "panelui/devices/board_link.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/mixer/takes.h"
#include "panelui/panel/key_dispatch.h"
#include "panelui/panel/key_led_updaters.h"
#include "panelui/panel/key_test.h"
#include "panelui/panel/keypad.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/startup_clock.h"

namespace {

// Tip kinds and texts of the keypad lock (the tips pop-up shows them).
constexpr int kTipLocked = 6;
constexpr int kTipUnlocked = 7;
constexpr const char* kTextLocked = "Keypad Locked!";
constexpr const char* kTextUnlocked = "Keypad Unlocked!";
constexpr const char* kTextUnlockHint = "Long press the MENU key to unlock";

bool g_started = false;
uint32_t g_rocker_time = 0;
bool g_locked = false;
uint32_t g_lock_time = 0;
bool g_armed = false;
bool g_key_test = false;
uint8_t g_spare_flag = 0;

void unlock_tip() {
    page_tips_show_items(kTipLocked, kTextUnlockHint, 0, 0);
}

bool g_keys_taken = false;

// Every state in which the keys' events stop reaching the pages: the lock drops them, key test
// takes them, and a screen may take them (the firmware update). A key held when one of them
// begins never delivers its release to the PTZ page, so the moves the keys started stop then,
// once, whichever of them it was. Run at each change of the lock or key test, and on every pass
// for the screens, which other parts load.
void keys_taken_check() {
    const bool taken = g_locked || g_key_test || panel_screen_takes_keys();
    if (taken && !g_keys_taken) page_ptz_halt();
    g_keys_taken = taken;
}

void lock_store(bool locked) {
    g_locked = locked;
    keys_taken_check();
    if (locked)
        page_tips_show_items(kTipLocked, kTextLocked, 0, 0);
    else
        page_tips_show_items(kTipUnlocked, kTextUnlocked, 0, 0);
    g_lock_time = static_cast<uint32_t>(now_ms());
}

// A rocker or encoder event; false when the pass ends here (keypad locked).
bool route_control_event(const PanelKeyEvent& event) {
    if (g_locked) {
        unlock_tip();
        return false;
    }
    if (g_key_test)
        menu_test_process_key_callback(event, event.key_step);
    else
        panel_key_dispatch(event);
    return true;
}

// A board key event; false when the pass ends here (keypad locked, or MENU held back by the lock
// handler).
bool route_key_event(const PanelKeyEvent& event) {
    if (g_locked) {
        unlock_tip();
        keypad_lock_key_handler(event);
        return false;
    }
    if (event.key_value == kKeyMenu && !keypad_lock_key_handler(event)) return false;
    std::printf("button key=%d,state=%d,step=%d\r\n", static_cast<int>(event.key_value),
                static_cast<int>(event.key_state), static_cast<int>(event.key_step));
    if (g_key_test)
        menu_test_process_key_callback(event, event.key_step);
    else if (!panel_key_dispatch(event))
        key_release_action(event);
    return true;
}

}  // namespace

bool keypad_lock_check() {
    if (!g_locked) return false;
    unlock_tip();
    return true;
}

void keypad_lock_set(bool locked) {
    lock_store(locked);
}

bool keypad_lock_get() {
    return g_locked;
}
uint32_t keypad_lock_time_get() {
    return g_lock_time;
}
void keypad_lock_time_set(uint32_t ms) {
    g_lock_time = ms;
}
bool key_armed_get() {
    return g_armed;
}
void key_armed_set(bool armed) {
    g_armed = armed;
}

bool keypad_lock_key_handler(const PanelKeyEvent& event) {
    key_activity_mark();
    switch (event.key_state) {
        case KEY_STATE_PRESSED_UP: {
            const bool armed = g_armed;
            g_armed = false;
            return armed;
        }
        case KEY_STATE_PRESSED:
            g_armed = true;
            return true;
        case 0:
        case 3:
        case KEY_STATE_REPEAT:
            return false;
        default:
            break;
    }
    // Long pressed: toggles the lock, at most once per 3 s.
    g_armed = false;
    if (elapsed_ms(g_lock_time, kLockToggleGuardMs)) lock_store(!g_locked);
    return false;
}

void key_test_mode_set(bool on) {
    g_key_test = on;
    keys_taken_check();
    if (!on) soft_timer_start(key_leds_restore, kKeyTestLedRestoreMs);
}

bool key_test_mode_get() {
    return g_key_test;
}

void tbar_mode_exit() {
    std::printf("FPGA EXIT T-BAR MODE\r");
    std::fflush(stdout);
    soft_timer_start(tbar_take_end, kTbarExitFollowUpMs);
    soft_timer_start(layer_states_query, kTbarExitFollowUpMs);
    soft_timer_start(CheckLayerSettingChange, kTbarExitFollowUpMs);
}

void task_process_keypad() {
    keys_taken_check();
    const uint32_t now = static_cast<uint32_t>(now_ms());
    if (!g_started) {
        if (!since_startup_elapsed(kKeypadStartDelayMs)) return;
        g_started = true;
        g_rocker_time = now;
        std::printf("\r\n -----start task_process_keypad--------\r\n");
        return;
    }
    PanelKeyEvent event;
    if (elapsed_ms(g_rocker_time, kRockerStepMs)) {
        g_rocker_time = now;
        if (rocker_event_step(event) && !route_control_event(event)) return;
    }
    // A press and its release that both came before this take are both handled now, in order.
    PanelKeyEvent keys[2];
    int taken = 0;
    if (keypad_key_event_take(keys[0])) {
        taken = 1;
        if (keypad_key_release_take(keys[0], keys[1])) taken = 2;
    }
    bool pass_goes_on = true;
    for (int i = 0; i < taken; ++i)
        pass_goes_on = route_key_event(keys[i]) && pass_goes_on;
    if (!pass_goes_on) return;
    for (int encoder = 0; encoder < 2; ++encoder)
        if (encoder_event_take(encoder, event) && !route_control_event(event)) return;
}

void panel_key_task() {
    uart_link_poll();
    task_process_keypad();
    panel_led_task();
}

void keypad_state_reset() {
    keypad_inputs_reset();
    g_started = false;
    g_rocker_time = 0;
    g_locked = false;
    g_lock_time = 0;
    g_armed = false;
    g_key_test = false;
    g_keys_taken = false;
    g_spare_flag = 0;
}

void keypad_spare_flag_set(uint8_t flag) {
    g_spare_flag = flag;
}
uint8_t keypad_spare_flag_get() {
    return g_spare_flag;
}

bool keypad_forward_dispatch(const PanelKeyEvent& event) {
    return panel_key_dispatch(event);
}
bool keypad_forward_dispatch_values(uint32_t key, uint32_t state, uint32_t step) {
    return keypad_forward_dispatch(PanelKeyEvent{key, state, step});
}
bool keypad_forward_key_test(const PanelKeyEvent& event) {
    return menu_test_process_key_callback(event, event.key_step);
}
bool keypad_forward_key_test_values(uint32_t key, uint32_t state, uint32_t step) {
    return keypad_forward_key_test(PanelKeyEvent{key, state, step});
}
