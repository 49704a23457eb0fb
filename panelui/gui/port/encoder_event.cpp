#include "panelui/gui/port/encoder_event.h"

#include "panelui/runtime/input_queue.h"

namespace {

// Turns and pushes of the main encoder, in order, for the encoder device's paced reads.
constexpr size_t kEncoderQueueLength = 32;
InputQueue<PendingEncoderEvent, kEncoderQueueLength> g_pending("main encoder");

}  // namespace

std::mutex& gui_mutex() {
    static std::mutex m;
    return m;
}

void encoder_pending_set(const PendingEncoderEvent& event) {
    g_pending.put(event);
}

void encoder_pending_clear() {
    g_pending.clear();
}

PendingEncoderEvent encoder_pending_take() {
    std::lock_guard<std::mutex> lock(gui_mutex());
    PendingEncoderEvent taken;
    g_pending.take(taken);
    return taken;
}

bool encoder_pending_release_waits(const PendingEncoderEvent& taken) {
    std::lock_guard<std::mutex> lock(gui_mutex());
    return g_pending.release_of_waits(taken);
}
