/*
 * Puts a substitute picture on the programme, takes it off again and remembers which one is up.
 * switchPgmSafeSignal keeps the state (on, type, port) and hands the sending to setPgmSafeSignal,
 * which changes none of that state. The test pattern has its own command, 125, while the other
 * types share 120/36. pgm_safe_signal_reset forgets the state when a take or apply changes the
 * programme.
 */
#include "panelui/mixer/safe_signal.h"

#include <cstdint>
#include <cstdio>

#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/mixer_hooks.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"

namespace {

bool g_on = false;
int g_type = -1;
int g_port = -1;

void test_pattern_off() {
    settings_get()->test_pattern = 0;
    link_send_a53(125, 0, 0, 0, 1);
}

void safe_send(uint8_t on, int type, int port) {
    link_send_a53(120, 36, on, static_cast<uint8_t>(type), static_cast<uint8_t>(port));
}

// Gives the mixer ms milliseconds to change over before its layer states are asked for and the PIP
// mode is derived again.
void recheck_after(uint32_t ms) {
    soft_timer_start(layer_states_query, ms);
    soft_timer_start(CheckLayerSettingChange, ms);
}

}  // namespace

void setPgmSafeSignal(int on, int type, int port) {
    if (on) {
        std::printf("setPgmSafeSignal on type =%d,port=%d\r\n", type, port);
        switch (type) {
            case 0:
            case 1:
                safe_send(1, type, port);
                break;
            case 2:
                safe_send(1, 2, port);
                recheck_after(100);
                break;
            case kSafeTestPattern:
                settings_get()->test_pattern = 1;
                link_send_a53(125, 0, 0, 1, 1);
                break;
            default:
                break;
        }
        return;
    }
    std::printf("setPgmSafeSignal off type =%d\r\n", type);
    if (type == kSafeTestPattern) {
        test_pattern_off();
        return;
    }
    // The off command carries type 0 and port 0 whichever signal was up.
    safe_send(0, 0, 0);
    recheck_after(50);
}

void switchPgmSafeSignal(int type, int port) {
    std::printf("switchPgmSafeSignal type =%d,port=%d\r\n", type, port);
    std::printf("pre type =%d,on_off=%d\r\n", g_type, g_on ? 1 : 0);
    // The type and port survive a switch-off, so repeating (2, 3) gives on, off, on.
    if (type == g_type && port == g_port) {
        if (g_on) {
            g_on = false;
            mixer_hooks().custom_key_leds_off();
            setPgmSafeSignal(0, g_type, g_port);
        } else {
            g_on = true;
            setPgmSafeSignal(1, g_type, g_port);
        }
        return;
    }
    // 120/36 does not end the pattern, so 125 must go out first. Only the stored type is tested,
    // so this is sent even if the pattern was already toggled off.
    if (type != kSafeTestPattern && g_type == kSafeTestPattern) test_pattern_off();
    g_type = type;
    g_port = port;
    g_on = true;
    setPgmSafeSignal(1, type, port);
}

void pgm_safe_signal_reset() {
    // For types 0-2 no off command is sent; just the state here is dropped.
    if (g_on && g_type == kSafeTestPattern) {
        std::printf("setPgmSafeSignal off type =%d\r\n", g_type);
        test_pattern_off();
    }
    g_on = false;
    g_type = -1;
    g_port = -1;
    mixer_hooks().custom_key_leds_off();
}

bool pgm_safe_signal_on() {
    return g_on;
}
int pgm_safe_signal_type() {
    return g_type;
}
int pgm_safe_signal_port() {
    return g_port;
}

void pgm_safe_index_set(int i) {
    if (i >= 0 && i <= kSafeIndexMax) settings_get()->safe_source = static_cast<uint8_t>(i);
}

int pgm_safe_index_get() {
    return settings_get()->safe_source;
}

void safe_signal_state_reset() {
    g_on = false;
    g_type = -1;
    g_port = -1;
}
