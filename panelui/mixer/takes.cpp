/*
 * Moves the preset to the programme by auto take, cut or T-bar, and holds the state of a running
 * manual take. For the bar, tbar_position_set starts the take when an end is left, turns positions
 * into a level and sends it as alpha; at the far end it schedules the exit from T-bar mode, and
 * tbar_take_end then decides whether the take is finished. Applies and finished takes reset the
 * safe signal. Effect, transition time and fade to black are stored here and sent on.
 */
#include "panelui/mixer/takes.h"

#include <cstdio>

#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/mixer_hooks.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/mixer/safe_signal.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"

namespace {

bool g_manual = false;
uint8_t g_alpha = 0;
// The start value is neither end of the bar, so the first position reported cannot start a take.
uint16_t g_last_position = kTbarNoPosition;
// 1 when the manual take left from 1024 and runs down, 0 when it left from 0 and runs up.
int g_direction = 0;
uint8_t g_ftb[2] = {0, 0};

void take_send(int type) {
    link_send_a53(120, 0, 0, static_cast<uint8_t>(type), 0);
}

void manual_start(int direction) {
    SetManualTakeStart();
    g_direction = direction;
    mixer_hooks().tbar_state_set(direction);
}

}  // namespace

void layer_apply_change() {
    link_request_a53(120, 0, 1, 0, 0);
    // The check runs 50 ms after the query, which leaves time for the answers it works from.
    soft_timer_start(layer_states_query, 50);
    soft_timer_start(CheckLayerSettingChange, 100);
    pgm_safe_signal_reset();
}

void program_take(int type) {
    if (type == kTakeAuto) {
        take_send(kTakeAuto);
        const uint32_t t = transition_time_get();
        // With a transition of 500 ms the states are asked for at 500 ms and checked at 550 ms;
        // asking earlier would catch the mixer in mid-transition.
        soft_timer_start(layer_states_query, t);
        soft_timer_start(CheckLayerSettingChange, t + 50);
    } else if (type == kTakeCut) {
        take_send(kTakeCut);
        soft_timer_start(layer_states_query, 100);
        soft_timer_start(CheckLayerSettingChange, 100);
    }
    pgm_safe_signal_reset();
}

void take_cut() {
    program_take(kTakeCut);
}

void SetManualTakeStart() {
    std::printf("%s\r\n", "SetManualTakeStart");
    g_manual = true;
    take_send(kTakeManualStart);
}

uint8_t manual_alpha_store(int level) {
    if (level < 0) level = 0;
    if (level > kTbarMax) level = kTbarMax;
    // Level 1024 gives 255 and 512 gives 127; 515 is the first level to reach 128, the threshold
    // of tbar_take_end.
    g_alpha = static_cast<uint8_t>((level * 255) >> 10);
    return g_alpha;
}

void SetManualAlpha(int level) {
    manual_alpha_store(level);
    std::printf("%s--value=%d\r\n", "SetManualAlpha", g_alpha);
    link_send_a53(120, 8, g_alpha, 0, 0);
}

void manual_take_end() {
    // g_alpha keeps its last value after the end, which is why tbar_take_end tests g_manual as
    // well.
    g_manual = false;
    take_send(kTakeManualEnd);
    pgm_safe_signal_reset();
}

bool manual_take_running() {
    return g_manual;
}
uint8_t manual_alpha_get() {
    return g_alpha;
}

void tbar_position_set(int pos) {
    if (pos < 0) pos = 0;
    if (pos > kTbarMax) pos = kTbarMax;
    mixer_hooks().tbar_position_store(pos);
    // Kept before the new position overwrites it, because the start test needs to know where the
    // bar came from.
    const uint16_t last = g_last_position;
    g_last_position = static_cast<uint16_t>(pos);
    if (!g_manual) {
        // Only leaving the end at which the bar rests starts a take: a position at that end again,
        // or a first one from where no end is known (start-up, a take ended mid-way), moves
        // nothing.
        if ((last != 0 && last != kTbarMax) || pos == last) return;
        manual_start(last == kTbarMax ? 1 : 0);
    }
    // The level measures the distance from the end the bar left: started at 1024 and now at 768,
    // it is 256, sent as alpha 63.
    const int level = g_direction == 1 ? kTbarMax - pos : pos;
    // Cancels an exit still pending from the far end, so a bar pulled back within 50 ms stays in
    // T-bar mode.
    soft_timer_stop(mixer_hooks().tbar_mode_exit);
    SetManualAlpha(level);
    // Back at the end it left, the take stays open at alpha 0 (the programme as it was) and
    // takes nothing; only the other end finishes it.
    if (level == kTbarMax) soft_timer_start(mixer_hooks().tbar_mode_exit, 50);
}

void tbar_take_end() {
    if (g_manual && g_alpha >= kTbarAlphaPastHalf) manual_take_end();
}

uint16_t tbar_last_position_get() {
    return g_last_position;
}
int tbar_direction_get() {
    return g_direction;
}

void transition_effect_set(int effect) {
    settings_get()->transition_effect = static_cast<uint8_t>(effect);
    link_send_a53(120, 6, static_cast<uint8_t>(effect), 0, 0);
    mixer_hooks().page_effect_refresh_if_shown();
}

int transition_effect_get() {
    return settings_get()->transition_effect;
}

void transition_effect_query() {
    link_send_a53(120, 7, 0, 0, 0);
}

void transition_time_set(uint32_t ms) {
    settings_get()->outputs[0].transition_ms = ms;
    // Low byte first: 1000 ms goes out as 232, 3. Two bytes carry times up to 65535.
    link_send_a53(120, 10, static_cast<uint8_t>(ms & 0xFF), static_cast<uint8_t>((ms >> 8) & 0xFF),
                  0);
}

uint32_t transition_time_get() {
    return settings_get()->outputs[0].transition_ms;
}

void setFtbOnOff(int ch, int on) {
    // Other channels are not recorded, which also guards the array, but the command is still sent.
    if (ch == 0 || ch == 1) g_ftb[ch] = static_cast<uint8_t>(on);
    link_send_a53(120, 14, 0, static_cast<uint8_t>(on), 0);
    std::printf("--%s--ch=%d,on_off=%d\r\n", "setFtbOnOff", ch, on);
}

int ftb_state_get(int ch) {
    return ch == 0 || ch == 1 ? g_ftb[ch] : 0;
}

void takes_state_reset() {
    g_manual = false;
    g_alpha = 0;
    g_last_position = kTbarNoPosition;
    g_direction = 0;
    g_ftb[0] = g_ftb[1] = 0;
}
