// The panel key dispatch: a panel event, its state and the active screen decide whether a page
// handles the event (zoom, pan, move, nudge, digit entry, back) or the key action stage gets it.
// Main thread; the dispatch holds the GUI mutex throughout, so the GUI port's encoder reader never
// sees half a pending encoder event.
#pragma once

#include "lvgl.h"
#include "panelui/panel/keypad.h"

// True when the event was consumed. Every event is consumed, with no effect, while a screen that
// takes the keys is shown (panel_screen_takes_keys).
bool panel_key_dispatch(const PanelKeyEvent& event);

// True while the active screen takes every key event for itself: the firmware update screen.
bool panel_screen_takes_keys();

// Key events the dispatch left: a short press arms, its release runs the key's action; a long
// press cancels it (and saves the view of a VIEW key).
void key_release_action(const PanelKeyEvent& event);

// The rules of the dispatch table, for tests and tools: their count and a name of each.
int panel_dispatch_rule_count();

// The dispatch's key operations on their own, with the screen conditions the dispatch applies;
// its rules run these. Main thread; the caller holds the GUI mutex where the dispatch would.
// CUSTOM_1 .. CUSTOM_10 as digits 0-9 on the custom format screen; false (nothing done) on any
// other screen or for another code.
bool panel_key_custom_digit(int code);
void panel_key_record_toggle();
void panel_key_stream_toggle();
// UP released: the PTZ zoom stops while the PTZ screen is shown or a home window is selected.
void panel_key_up_release();
// FOCUS_FAR / FOCUS_NEAR pressed and released: the PTZ focus, while the PTZ screen is shown or a
// home window is selected.
void panel_key_focus_far();
void panel_key_focus_near();
void panel_key_focus_far_release();
void panel_key_focus_near_release();

// Toolkit helpers of the dispatch: focus an object in its group (nothing for none or an object
// outside a group) and scroll its parent to show it, without animation.
void panel_obj_focus(lv_obj_t* obj);
void panel_obj_scroll_to_view(lv_obj_t* obj);
// Two operations that do nothing.
void key_dispatch_idle_1();
void key_dispatch_idle_2();
