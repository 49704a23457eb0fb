#include "panelui/engine/output_indicators.h"

#include <cstdio>

#include "panelui/devices/key_leds.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/stream_session.h"

namespace {

struct Indicator {
    int which = 0;  // 0 REC, 1 ON AIR
    // The engine's running time of what the indicator shows, in seconds, and whether the engine
    // reports it running (not while it is quiet: a killed engine's last report no longer holds).
    uint32_t (*engine_seconds)() = nullptr;
    bool (*engine_running)() = nullptr;
    int led = 0;
    int led_off_colour = 0;
    IndicatorState state = IndicatorState::Off;
    bool lit = false;  // the blink phase of a busy indicator
    bool label = false;
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    std::string shown = "0:00:00";
};

Indicator rec_indicator() {
    return Indicator{0, output_engine_record_seconds, output_engine_recording, kRecordKeyLed,
                     kLedColourOff};
}
Indicator air_indicator() {
    return Indicator{1, stream_session_push_seconds, stream_session_pushing, kStreamKeyLed,
                     kLedColourIdle};
}

Indicator g_rec = rec_indicator();
Indicator g_air = air_indicator();
IndicatorShown g_shown;

void show_time(Indicator& ind) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u:%02u", ind.hours, ind.minutes, ind.seconds);
    ind.shown = text;
    uint32_t* time = ind.which == 0 ? g_shown.rec_time : g_shown.on_air_time;
    time[0] = ind.hours;
    time[1] = ind.minutes;
    time[2] = ind.seconds;
    ++g_shown.changes;
}

void label(Indicator& ind, bool on) {
    ind.label = on;
    (ind.which == 0 ? g_shown.rec_label : g_shown.on_air_label) = on;
    ++g_shown.changes;
}

void time_zero(Indicator& ind) {
    ind.hours = ind.minutes = ind.seconds = 0;
}

void time_of_seconds(Indicator& ind, uint32_t d) {
    ind.hours = d / 3600;
    ind.minutes = d / 60 % 60;
    ind.seconds = d % 60;
}

// A running indicator shows the engine's running time: drawn again only when a second turned.
// While the engine reports it not running (it went quiet, or stopped and the session has not
// taken its report yet) the time stays: it starts from zero only for a new recording or push.
void follow_engine(Indicator& ind) {
    if (ind.state != IndicatorState::On || !ind.engine_running()) return;
    const uint32_t d = ind.engine_seconds();
    if (d == ind.hours * 3600 + ind.minutes * 60 + ind.seconds) return;
    time_of_seconds(ind, d);
    show_time(ind);
}

// The blink of a busy indicator: lit, then dark, once a second.
void blink(Indicator& ind) {
    ind.state = IndicatorState::Busy;
    ind.lit = !ind.lit;
    label(ind, ind.lit);
    key_led_set_send(1, ind.led, ind.lit ? kLedColourOn : kLedColourOff);
}

// A request for the state it is in already: a busy indicator in its lit phase counts as another
// state, so asking for busy again lights it from the start.
bool same_state(const Indicator& ind, IndicatorState s) {
    return ind.state == s && !ind.lit;
}

bool time_set(Indicator& ind, const IndicatorTime& time) {
    if (time.minutes > 59 || time.seconds > 59) return false;
    ind.hours = time.hours;
    ind.minutes = time.minutes;
    ind.seconds = time.seconds;
    show_time(ind);
    return true;
}

IndicatorTime time_of(const Indicator& ind) {
    return IndicatorTime{ind.hours, ind.minutes, ind.seconds};
}

bool colour_set(Indicator& ind, uint32_t colour) {
    if (colour != kIndicatorColourOn && colour != kIndicatorColourOff) return false;
    const bool on = colour == kIndicatorColourOn;
    label(ind, on);
    key_led_set_send(1, ind.led, on ? kLedColourOn : kLedColourOff);
    return true;
}

void off_show(Indicator& ind) {
    time_zero(ind);
    label(ind, false);
    key_led_set_send(1, ind.led, ind.led_off_colour);
    show_time(ind);
}

// Off clears the time (also when it is off already); on shows the engine's running time; busy
// blinks, lit at once. A running output that the engine no longer reports running (it went quiet,
// or reports it stopped) starts its blink dark instead, so the screen stops showing it running in
// the pass that took the engine's word.
void state_set(Indicator& ind, IndicatorState s) {
    if (s == IndicatorState::Off) {
        off_show(ind);
    } else if (!same_state(ind, s)) {
        const bool lost =
            s == IndicatorState::Busy && ind.state == IndicatorState::On && !ind.engine_running();
        label(ind, !lost);
        key_led_set_send(1, ind.led, lost ? kLedColourOff : kLedColourOn);
        if (s == IndicatorState::On && ind.engine_running()) {
            time_of_seconds(ind, ind.engine_seconds());
            show_time(ind);
        }
    }
    ind.state = s;
    ind.lit = false;
}

}  // namespace

void record_state_set(IndicatorState s) {
    state_set(g_rec, s);
}

IndicatorState record_state_get() {
    return g_rec.state;
}

bool record_blink_lit() {
    return g_rec.state == IndicatorState::Busy && g_rec.lit;
}

void stream_state_set(IndicatorState s) {
    state_set(g_air, s);
}

IndicatorState stream_state_get() {
    return g_air.state;
}

void record_indicator_tick() {
    if (g_rec.state == IndicatorState::Busy) blink(g_rec);
    follow_engine(g_rec);
}

void stream_indicator_tick() {
    if (g_air.state == IndicatorState::Busy) blink(g_air);
    follow_engine(g_air);
}

void indicators_follow_engine() {
    follow_engine(g_rec);
    follow_engine(g_air);
}

bool rec_label_on() {
    return g_rec.label;
}

bool on_air_label_on() {
    return g_air.label;
}

std::string rec_time_text() {
    return g_rec.shown;
}

std::string on_air_time_text() {
    return g_air.shown;
}

bool record_time_set(const IndicatorTime& time) {
    return time_set(g_rec, time);
}

IndicatorTime record_time_get() {
    return time_of(g_rec);
}

bool stream_time_set(const IndicatorTime& time) {
    return time_set(g_air, time);
}

IndicatorTime stream_time_get() {
    return time_of(g_air);
}

bool record_indicator_colour_set(uint32_t colour) {
    return colour_set(g_rec, colour);
}

bool stream_indicator_colour_set(uint32_t colour) {
    return colour_set(g_air, colour);
}

const IndicatorShown& indicators_shown() {
    return g_shown;
}

void indicators_reset() {
    g_rec = rec_indicator();
    g_air = air_indicator();
    g_shown = IndicatorShown{};
}
