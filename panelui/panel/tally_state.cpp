/*
 * Turns the colours of the input key LEDs into two tables of one-byte atomics, one sent as digits
 * in the tally reply, the other read per camera input. An update fills both tables and then raises
 * the changed flag. A state set by hand enters only the reply's table and lasts until the next
 * update overwrites it.
 */
#include "panelui/panel/tally_state.h"

#include <atomic>
#include <cstring>

#include "panelui/panel/key_led_updaters.h"

namespace {

std::atomic<uint8_t> g_tally_states[kTallyInputs];
std::atomic<uint8_t> g_camera_tally[kCameraTallyInputs];
std::atomic<uint8_t> g_camera_tally_changed{0};

constexpr char kReplyHead[] = "TALLY OK ";

}  // namespace

void tally_states_update() {
    for (int i = 0; i < kTallyInputs; ++i) {
        uint8_t state = kTallyNone;
        uint8_t camera = kCameraTallyNone;
        int preview = input_key_led_color_get(0, i);
        if (preview == kKeyLedPreview || preview == kKeyLedPreviewChosen) {
            state = kTallyPreview;
            camera = kCameraTallyPreview;
        }
        // Tested after preview so that it overwrites it: an input lit in both rows ends as 1 in
        // both tables.
        if (input_key_led_color_get(1, i) == kKeyLedProgram) {
            state = kTallyProgram;
            camera = kCameraTallyProgram;
        }
        g_tally_states[i].store(state, std::memory_order_relaxed);
        if (i < kCameraTallyInputs) g_camera_tally[i].store(camera, std::memory_order_relaxed);
    }
    // Stored last with release order: a reader that gets this 2 through the acquire load also sees
    // the camera states stored above.
    g_camera_tally_changed.store(2, std::memory_order_release);
}

void tally_state_set(int index, int state) {
    if (index < 0 || index >= kTallyInputs) return;
    // Checked while still an int, since the cast below would turn 256 into 0.
    if (state < kTallyNone || state > kTallyPreview) return;
    g_tally_states[index].store(static_cast<uint8_t>(state), std::memory_order_relaxed);
}

int tally_state_get(int index) {
    if (index < 0 || index >= kTallyInputs) return 0;
    return g_tally_states[index].load(std::memory_order_relaxed);
}

int tally_reply_build(char* buffer) {
    // Leaves out the literal's terminator: 9 characters, then 6 digits and CR LF make 17. With
    // input 0 on program and input 2 on preview the digits are 102000.
    size_t n = sizeof kReplyHead - 1;
    std::memcpy(buffer, kReplyHead, n);
    for (int i = 0; i < kTallyInputs; ++i) {
        // Each state is read once; a value that is no digit cannot lengthen the reply.
        uint8_t state = g_tally_states[i].load(std::memory_order_relaxed);
        buffer[n++] = static_cast<char>('0' + (state <= 9 ? state : 9));
    }
    buffer[n++] = '\r';
    buffer[n++] = '\n';
    return static_cast<int>(n);
}

int camera_tally_get(int index) {
    if (index < 0 || index >= kCameraTallyInputs) return 0;
    return g_camera_tally[index].load(std::memory_order_relaxed);
}

int camera_tally_changed_get() {
    return g_camera_tally_changed.load(std::memory_order_acquire);
}

void camera_tally_changed_set(int flag) {
    g_camera_tally_changed.store(static_cast<uint8_t>(flag), std::memory_order_release);
}

void tally_reset() {
    for (auto& s : g_tally_states)
        s.store(0, std::memory_order_relaxed);
    for (auto& s : g_camera_tally)
        s.store(0, std::memory_order_relaxed);
    g_camera_tally_changed.store(0, std::memory_order_relaxed);
}
