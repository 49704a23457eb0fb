#include "panelui/panel/mixer_panel_pending.h"

#include <cstdio>

#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/mixer/takes.h"
#include "panelui/runtime/soft_timers.h"

namespace {

constexpr int kCustomKeyLeds = 10;
constexpr int kCustomKeyFirst = 11;
constexpr int kLedModeOff = 10;

int g_tbar_position = 0;
int g_tbar_state = 0;
int g_custom_key_modes[kCustomKeyLeds] = {};

}  // namespace

void tbar_position_store(int pos) {
    g_tbar_position = pos;
}
int tbar_position_get() {
    return g_tbar_position;
}
void tbar_state_set(int end) {
    g_tbar_state = end;
}
int tbar_state_get() {
    return g_tbar_state;
}

void tbar_mode_exit_now() {
    std::printf("FPGA EXIT T-BAR MODE\r");
    soft_timer_start(manual_take_end, 500);
    soft_timer_start(layer_states_query, 500);
    soft_timer_start(CheckLayerSettingChange, 500);
}

void custom_key_leds_off() {
    for (int& mode : g_custom_key_modes)
        mode = kLedModeOff;
}

int custom_key_led_mode_get(int key) {
    const int i = key - kCustomKeyFirst;
    return i >= 0 && i < kCustomKeyLeds ? g_custom_key_modes[i] : 0;
}

void mixer_panel_pending_reset() {
    g_tbar_position = 0;
    g_tbar_state = 0;
    for (int& mode : g_custom_key_modes)
        mode = 0;
}
