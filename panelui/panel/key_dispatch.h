// The panel key dispatch: a panel event, its state and the active screen decide whether a page
// handles the event (zoom, pan, move, nudge, digit entry, back) or the key action stage gets it.
// Main thread; the dispatch holds the GUI mutex throughout, so the GUI port's encoder reader never
// sees half a pending encoder event.
#pragma once

#include "panelui/panel/keypad.h"

// True when the event was consumed. Every event is consumed, with no effect, while the firmware
// update screen is shown.
bool panel_key_dispatch(const PanelKeyEvent& event);

// Key events the dispatch left: a short press arms, its release runs the key's action; a long
// press cancels it (and saves the view of a VIEW key).
void key_release_action(const PanelKeyEvent& event);

// The rules of the dispatch table, for tests and tools: their count and a name of each.
int panel_dispatch_rule_count();
