// The encoder's own clock of an access unit, carried with the unit from the encode channel to the
// outputs (RTMP push, recorder, NDI|HX). Outputs stamp units from it instead of their arrival
// time: units handed over in a burst still lie one picture apart, so no two share a time stamp.
//
// A stream is the units of one video id. Its time is CLOCK_MONOTONIC in 90 kHz ticks at the
// first unit of a channel run (never before the end of the previous run), then rises by one
// picture of the channel's frame rate per unit: monotonic over restarts, and a restart's pause
// shows as a pause rather than compressed time.
#pragma once

#include <cstdint>

constexpr int64_t kUnitClockHz = 90000;

struct UnitClock {
    uint64_t picture = 0;   // the unit's number in its stream, counted on over channel restarts
    uint32_t rate_num = 0;  // pictures per second as rate_num / rate_den
    uint32_t rate_den = 1;
    int64_t time = 0;  // stream time in kUnitClockHz ticks
};

// CLOCK_MONOTONIC in kUnitClockHz ticks.
int64_t unit_clock_now();

// How long ago (kUnitClockHz ticks) a unit's picture was taken, by CLOCK_MONOTONIC; 0 for a time
// that is not on that clock (ahead of it, or more than kUnitMaxAge behind).
constexpr int64_t kUnitMaxAge = 10 * kUnitClockHz;
int64_t unit_age(const UnitClock& clock);

// Maps one stream's unit times onto an output's own time line in `ticks_per_second`: the first
// unit lands at the output's time `now` less its `age` (how long before `now` its picture was
// taken, in the output's ticks), the next ones follow at the stream's pace. So the pictures keep
// the times they were taken, like the sound stamped as it comes: the time the first unit spent in
// the encoder (long on a busy machine) never shifts the whole picture against the sound. Every
// answer is above the one before, so even a stream that steps back (a new process, a clock set
// back) never gives an output two units with the same time.
class UnitTimeline {
  public:
    explicit UnitTimeline(int64_t ticks_per_second) : rate_(ticks_per_second) {}
    int64_t stamp(const UnitClock& clock, int64_t now, int64_t age = 0);

  private:
    int64_t rate_;
    bool started_ = false;
    int64_t origin_ = 0;  // stream time of the first unit
    int64_t offset_ = 0;  // output time of the first unit
    int64_t last_ = 0;
};
