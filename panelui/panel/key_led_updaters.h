// The panel's key-LED updaters: every 300 ms the LED task runs them; each compares one group of
// the mixer state with what it last showed and sends only a group that changed
// (devices/key_leds.h holds the table and the frames). Main thread only;
// input_key_led_color_get is also read by the home screen.
#pragma once

#include "panelui/devices/key_leds.h"

// Forget what the updaters last showed, so their next pass sends every group.
void key_led_caches_reset();
// The key-test exit: caches reset and defaults sent (a soft-timer callback).
void key_leds_restore();

// Once per main-loop pass: 3 s after start-up the defaults, then every 300 ms the updaters (or
// the key-test cycle in key-test mode).
void panel_led_task();
// One pass of the updaters, in their fixed order.
void key_led_updaters_run();
// One step of the key-test cycle (red, green, blue, white).
void key_test_led_cycle_step();

// Colour id last applied to input key 0-5 of the program row (program != 0) or the preview row;
// kKeyLedOff for other indexes.
int input_key_led_color_get(int program, int index);
// Tests: sets that colour directly; other rows and indexes are ignored.
void input_key_led_color_store(int program, int index, int colour);
void input_key_leds_reset();

// The still keys (PST-STILL 58, PGM-STILL 48) by the logo's rule: PST first, PGM on the next call
// when PST changed; a change is sent as the range 48-58. Not among the LED task's updaters.
bool key_led_still_update();

// Single keys, each sent alone (one-key frame) when it differs from what it last showed; true
// when sent. AFV_1-4 (input 0-3) and MUTE_1-6 (0-5) white when on, else off; CHORMA green when
// chroma key is on, else off. Not among the LED task's updaters (those send the groups).
bool key_led_afv_single_update(int input);
bool key_led_mute_single_update(int index);
bool key_led_chroma_update();
// The effect and duration keys stored in the table as their updaters would, without a frame;
// true when they changed (a later range send or the updater's forced pass shows them).
bool key_led_effect_store();
bool key_led_duration_store();
// VIEW_1-10 in the given colour ids (mode 1), sent as the range 31-40; the views updater takes
// them as shown.
void key_led_views_show(const int colours[10]);

// Tests: the table, the caches and the task back to their start.
void key_leds_state_reset();

// Single groups, also run by the key actions after a change (force sends even when unchanged).
void key_led_views_update(bool force);
void key_led_duration_update(bool force);
void key_led_effect_update(bool force);
