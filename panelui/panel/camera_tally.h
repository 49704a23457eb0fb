// The PTZ tally of inputs 1-4: the cameras of the inputs learn whether their input is on program
// (1) or preview, from the tally state the panel keeps. Threads: camera_ptz_tally_start starts the
// PTZ tally thread (every 300 ms while tally changes are pending); each camera told holds
// camera_lock() while it is told.
#pragma once

#include <cstdint>

constexpr uint32_t kPtzTallyPeriodMs = 300;
constexpr uint8_t kTallyUnsent = 0xFF;

// One PTZ tally pass: every enabled camera 0-3 whose wanted state (camera_tally_get) differs from
// the last state it was sent gets the tally command. Any failure fails the pass; the run flag
// (camera_tally_changed) stays 2 for a retry, and after two failed passes in a row it drops to 0.
void task_ptz_tally();
// Starts the PTZ tally thread (once).
void camera_ptz_tally_start();
// The state last sent to camera 0-3 (0xFF: none, or the last send failed).
int camera_tally_sent_get(int camera);
int camera_tally_failed_passes_get();
// Tests: the tally memory back to "nothing sent".
void camera_tally_test_reset();
