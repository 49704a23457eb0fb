// The REC and ON AIR indicators: the labels and time displays the home screen shows and the key
// LEDs 69 (record) and 71 (stream). An indicator is off, on (running, time shown) or busy (waiting
// for the engine: it blinks once a second; a running one that the engine no longer reports running
// goes dark at once and keeps its time). The home screen pulls what to show (indicators_shown); the
// LEDs are sent directly.
#pragma once

#include <cstdint>
#include <string>

enum class IndicatorState { Off = 0, On = 1, Busy = 2 };

constexpr int kRecordKeyLed = 69;
constexpr int kStreamKeyLed = 71;
constexpr int kLedColourOn = 1;
constexpr int kLedColourOff = 9;
constexpr int kLedColourIdle = 10;

void record_state_set(IndicatorState s);
IndicatorState record_state_get();
void stream_state_set(IndicatorState s);
IndicatorState stream_state_get();
// A busy indicator's blink phase: true while it is lit.
bool record_blink_lit();
// Once a second from the indicator step of the main loop: a busy indicator blinks.
void record_indicator_tick();
void stream_indicator_tick();
// Every main-loop pass: a running indicator shows the engine's running time of its recording or
// push (as the engine last reported it, counted on since), drawn when a second turned.
void indicators_follow_engine();

// What the home screen shows: label on/off and the time text ("h:mm:ss").
bool rec_label_on();
bool on_air_label_on();
std::string rec_time_text();
std::string on_air_time_text();

// What the home screen shows of both indicators; `changes` counts every change of a label or a
// time, so the screen redraws only after one.
struct IndicatorShown {
    bool rec_label = false;
    bool on_air_label = false;
    uint32_t rec_time[3] = {0, 0, 0};     // hours, minutes, seconds
    uint32_t on_air_time[3] = {0, 0, 0};  // hours, minutes, seconds
    uint32_t changes = 0;
};
const IndicatorShown& indicators_shown();

// The indicators' times (hours, minutes, seconds): a setter shows the new time at once; minutes
// and seconds above 59 are refused (false, nothing changes).
struct IndicatorTime {
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
};
bool record_time_set(const IndicatorTime& time);
IndicatorTime record_time_get();
bool stream_time_set(const IndicatorTime& time);
IndicatorTime stream_time_get();

// Colour-coded label and LED: 0xFF0000 turns the label on with LED colour 1, 0xFFFFFF turns it
// off with LED colour 9; any other colour changes nothing (false). The home screen shows the
// label as it shows a state's; the state itself is not changed.
constexpr uint32_t kIndicatorColourOn = 0xFF0000;
constexpr uint32_t kIndicatorColourOff = 0xFFFFFF;
bool record_indicator_colour_set(uint32_t colour);
bool stream_indicator_colour_set(uint32_t colour);

// Tests: both indicators off with their times at 0.
void indicators_reset();
