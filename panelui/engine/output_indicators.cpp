#include "panelui/devices/indicators.h"

#include <cstdio>

#include "panelui/devices/device_hooks.h"
#include "panelui/devices/key_leds.h"

namespace {

struct Indicator {
    int which = 0;  // 0 REC, 1 ON AIR
    int state = 0;
    bool label = false;
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    std::string shown = "0:00:00";
};

Indicator g_rec{0};
Indicator g_air{1};

void show_time(Indicator& ind) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u:%02u", ind.hours, ind.minutes, ind.seconds);
    ind.shown = text;
    device_hooks().indicator_time_set(ind.which, ind.hours, ind.minutes, ind.seconds);
}

void label(Indicator& ind, bool on) {
    ind.label = on;
    device_hooks().indicator_label_set(ind.which, on);
}

void time_zero(Indicator& ind) {
    ind.hours = ind.minutes = ind.seconds = 0;
}

// The blink of a waiting indicator: 2 -> 18 (on), anything else -> 2 (off).
void blink(Indicator& ind, int led) {
    if (ind.state == 2) {
        ind.state = 18;
        label(ind, true);
        key_led_set_send(1, led, kLedColourOn);
    } else {
        ind.state = 2;
        label(ind, false);
        key_led_set_send(1, led, kLedColourOff);
    }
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

bool colour_set(Indicator& ind, int led, uint32_t colour) {
    if (colour != kIndicatorColourOn && colour != kIndicatorColourOff) return false;
    const bool on = colour == kIndicatorColourOn;
    ind.label = on;
    key_led_set_send(1, led, on ? kLedColourOn : kLedColourOff);
    return true;
}

}  // namespace

void record_state_set(int s) {
    if (s != g_rec.state) {
        if (s != 0) {
            label(g_rec, true);
            key_led_set_send(1, kRecordKeyLed, kLedColourOn);
            if (s > 1) {
                g_rec.state = s;
                return;
            }
            show_time(g_rec);
        } else {
            time_zero(g_rec);
            label(g_rec, false);
            key_led_set_send(1, kRecordKeyLed, kLedColourOff);
            show_time(g_rec);
        }
    } else if (s == 0) {
        time_zero(g_rec);
        label(g_rec, false);
        key_led_set_send(1, kRecordKeyLed, kLedColourOff);
        show_time(g_rec);
    }
    g_rec.state = s;
}

int record_state_get() {
    return g_rec.state;
}

void stream_state_set(int s) {
    const bool entering_off = s == 0 && (s != g_air.state || g_air.state == 0);
    if (s != g_air.state && s != 0) {
        label(g_air, true);
        key_led_set_send(1, kStreamKeyLed, kLedColourOn);
        if (s > 1) {
            g_air.state = s;
            return;
        }
        time_zero(g_air);
        show_time(g_air);
    } else if (entering_off) {
        time_zero(g_air);
        label(g_air, false);
        key_led_set_send(1, kStreamKeyLed, kLedColourIdle);
        show_time(g_air);
    }
    g_air.state = s;
}

int stream_state_get() {
    return g_air.state;
}

void record_indicator_tick() {
    if (g_rec.state == 0) return;
    if (g_rec.state == 1) {
        const uint32_t d = device_hooks().page_output_record_seconds();
        g_rec.hours = d / 3600;
        g_rec.minutes = d / 60 % 60;
        g_rec.seconds = d % 60;
        show_time(g_rec);
        return;
    }
    blink(g_rec, kRecordKeyLed);
}

void stream_indicator_tick() {
    if (g_air.state == 0) return;
    if (g_air.state == 1) {
        if (++g_air.seconds >= 60) {
            g_air.seconds = 0;
            if (++g_air.minutes >= 60) {
                g_air.minutes = 0;
                ++g_air.hours;
            }
        }
        show_time(g_air);
        return;
    }
    blink(g_air, kStreamKeyLed);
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
    return colour_set(g_rec, kRecordKeyLed, colour);
}

bool stream_indicator_colour_set(uint32_t colour) {
    return colour_set(g_air, kStreamKeyLed, colour);
}

void indicators_reset() {
    g_rec = Indicator{0};
    g_air = Indicator{1};
}
