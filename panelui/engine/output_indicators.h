// The REC and ON AIR indicators: the home screen's labels with their time displays and the key
// LEDs 69 (record) and 71 (stream). States: 0 off, 1 running (time shown), 2 and 18 the two blink
// phases of an indicator that waits.
#pragma once

#include <cstdint>
#include <string>

constexpr int kRecordKeyLed = 69;
constexpr int kStreamKeyLed = 71;
constexpr int kLedColourOn = 1;
constexpr int kLedColourOff = 9;
constexpr int kLedColourIdle = 10;

void record_state_set(int s);
int record_state_get();
void stream_state_set(int s);
int stream_state_get();
// Once a second from the indicator step of the main loop.
void record_indicator_tick();
void stream_indicator_tick();

// What the home screen shows: label on/off and the time text ("h:mm:ss").
bool rec_label_on();
bool on_air_label_on();
std::string rec_time_text();
std::string on_air_time_text();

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
// off with LED colour 9; any other colour changes nothing (false). The state is not changed.
constexpr uint32_t kIndicatorColourOn = 0xFF0000;
constexpr uint32_t kIndicatorColourOff = 0xFFFFFF;
bool record_indicator_colour_set(uint32_t colour);
bool stream_indicator_colour_set(uint32_t colour);

// Tests: both indicators off with their times at 0.
void indicators_reset();
