#include "panelui/gui/port/encoder_event.h"

PendingEncoderEvent lv_keyEvent;

std::mutex& gui_mutex() {
    static std::mutex m;
    return m;
}

PendingEncoderEvent encoder_pending_take() {
    std::lock_guard<std::mutex> lock(gui_mutex());
    const PendingEncoderEvent taken = lv_keyEvent;
    lv_keyEvent = PendingEncoderEvent{};
    return taken;
}
