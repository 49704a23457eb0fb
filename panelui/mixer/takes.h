// Takes from the preset to the programme (auto, cut, manual T-bar), the apply of PST layer
// changes, transition effect and time, and fade to black. After each, the mixer is asked for the
// layer states again and the PIP state is re-checked. Main thread only.
#pragma once

#include <cstdint>

constexpr int kTakeAuto = 0;
constexpr int kTakeCut = 1;
constexpr int kTakeManualStart = 2;
constexpr int kTakeManualEnd = 4;
constexpr int kTbarMax = 1024;
constexpr uint16_t kTbarNoPosition = 65535;

// Request 120/0 (d1 = 1); layer states re-read after 50 ms, checked after 100 ms.
void layer_apply_change();
// 0 auto (re-read after the transition time), 1 cut (after 100 ms); other types send nothing.
// Every type resets the safe signal.
void program_take(int type);
void take_cut();

void SetManualTakeStart();
// T-bar level 0-1024 (larger levels count as 1024, negative as 0) to alpha 0-255, sent as 120/8.
void SetManualAlpha(int level);
// The same alpha kept without sending it (a tool's step); answers it.
uint8_t manual_alpha_store(int level);
void manual_take_end();
bool manual_take_running();
uint8_t manual_alpha_get();

// A T-bar position 0-1024 (larger positions count as 1024). A take comes only when the bar leaves
// the end at which it rests and reaches the other: a position at the resting end moves nothing,
// and a bar brought back to the end it left takes nothing.
void tbar_position_set(int pos);
// The end of the bar's manual take, once the panel left T-bar mode (from the board's frame, the
// remote's or the bar's own end): the take only when the bar stands nearer the end away from the
// one it left (the alpha past half-way, as noise at an end allows); back at its start end, or with
// no manual take running, nothing is sent.
constexpr uint8_t kTbarAlphaPastHalf = 128;
void tbar_take_end();
uint16_t tbar_last_position_get();
int tbar_direction_get();

void transition_effect_set(int effect);
int transition_effect_get();
// Sends 120/7; the answer sets the effect.
void transition_effect_query();
// The transition time in ms (UserSetting byte 180), stored and sent as 120/10.
void transition_time_set(uint32_t ms);
uint32_t transition_time_get();

// Fade to black: the channel's state is kept; the command itself has no channel.
void setFtbOnOff(int ch, int on);
int ftb_state_get(int ch);

// Tests: manual take, T-bar and fade state back to their start.
void takes_state_reset();
