#include "panelui/gui/port/encoder_event.h"

PendingEncoderEvent lv_keyEvent;

namespace {
// A release that came while its press was still untaken; pending once the press is taken.
PendingEncoderEvent g_release_after_press;
}  // namespace

std::mutex& gui_mutex() {
    static std::mutex m;
    return m;
}

void encoder_pending_set(const PendingEncoderEvent& event) {
    if (event.key_state == 1 && lv_keyEvent.key_state >= 2 &&
        lv_keyEvent.key_value == event.key_value) {
        g_release_after_press = event;
        return;
    }
    lv_keyEvent = event;
    g_release_after_press = PendingEncoderEvent{};
}

void encoder_pending_clear() {
    lv_keyEvent = PendingEncoderEvent{};
    g_release_after_press = PendingEncoderEvent{};
}

PendingEncoderEvent encoder_pending_take() {
    std::lock_guard<std::mutex> lock(gui_mutex());
    const PendingEncoderEvent taken = lv_keyEvent;
    lv_keyEvent = g_release_after_press;
    g_release_after_press = PendingEncoderEvent{};
    return taken;
}
