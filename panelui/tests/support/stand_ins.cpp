#include "panelui/tests/support/stand_ins.h"

#include "panelui/app/module_hooks.h"
#include "panelui/cloud/cloud_pending.h"
#include "panelui/gui/pages/pages_pending.h"
#include "panelui/panel/camera_select.h"
#include "panelui/panel/key_actions.h"
#include "panelui/panel/key_leds.h"
#include "panelui/panel/keypad.h"
#include "panelui/runtime/pending_calls.h"

namespace {
// The program fills the hook tables at start-up; every test program does so before main.
const bool g_hooks_installed = (room_hooks_install(), true);
}  // namespace

void stand_ins_reset() {
    (void)g_hooks_installed;
    pending_calls_clear();
    keypad_state_reset();
    key_leds_state_reset();
    key_actions_state_reset();
    cloud_pending_reset();
    pages_pending_reset();
}
