#include "panelui/tests/support/stand_ins.h"

#include "panelui/app/module_hooks.h"
#include "panelui/cloud/cloud_pending.h"
#include "panelui/gui/pages/pages_pending.h"
#include "panelui/panel/camera_select_pending.h"
#include "panelui/panel/key_actions.h"
#include "panelui/panel/key_leds.h"
#include "panelui/panel/keypad.h"
#include "panelui/panel/panel_pending.h"
#include "panelui/runtime/pending_calls.h"

namespace {
// The program fills the hook tables at start-up; every test program does so before main.
const bool g_hooks_installed = (room_hooks_install(), true);
}  // namespace

void stand_ins_reset() {
    (void)g_hooks_installed;
    pending_calls_clear();
    panel_pending_reset();
    keypad_state_reset();
    key_leds_state_reset();
    key_actions_state_reset();
    camera_select_pending_reset();
    cloud_pending_reset();
    pages_pending_reset();
}
