// The key test of the settings screen: while key-test mode is on, every panel event comes here
// and the key's name or the control's value is shown in the key-test label. Main thread.
#pragma once

#include <cstdint>

#include "panelui/panel/keypad.h"

// Shows the event and answers true (consumed). An event that arrives after key-test mode ended
// shows nothing and switches the mode off again, which re-arms the LED restore.
bool menu_test_process_key_callback(const PanelKeyEvent& event, uint32_t step);
