// The put operations and the takes of the keypad's stored inputs.
#include "panelui/panel/keypad.h"

#include <algorithm>
#include <cstdio>

#include "common/time_util.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/audio_mix.h"
#include "panelui/runtime/input_queue.h"

namespace {

constexpr int kRemappedCodes = 77;  // board codes 0-76 pass the remap table
constexpr int kLevelMax = 100;
constexpr uint32_t kFaderFullScale = 1024;
// Fader 1-10 to the audio position of the mixer pages.
constexpr int kFaderPosition[kFaders] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 11};

// One encoder's untaken report and the last event handed out. Steps of 0 mean nothing new; the
// last event tells whether a release is still owed for an earlier turn.
struct EncoderSlot {
    uint8_t direction = 0;
    uint16_t steps = 0;
    uint32_t take_time = 0;
    PanelKeyEvent last;
};

// The untaken report together with the press state that successive steps build from it. The phase
// holds KEY_STATE values, and the counter tells how many steps the current phase has repeated.
struct RockerMachine {
    uint8_t flags = 0, x = 0, y = 0;  // the stored report
    int last_x = 0, last_y = 0;       // of the last step
    uint32_t phase = 0;               // 0/1 idle, else the state of the held direction
    int last_key = 0;
    int counter = 0;
};

// Key reports wait here for the task's paced take (see InputQueue: a release never replaces
// its untaken press). 64 events are more than 3 s of taps at the 50 ms take.
constexpr size_t kKeyQueueLength = 64;
InputQueue<PanelKeyEvent, kKeyQueueLength> g_keys("panel keys");
uint32_t g_key_take_time = 0;
EncoderSlot g_encoders[2];
RockerMachine g_rocker;
uint16_t g_adc[kAdcEntries] = {};
int g_tbar_position = 0;
int g_tbar_state = 0;

// The board reports 1 for pressed and 2 for released; everything else passes unchanged.
uint32_t board_state(uint8_t state) {
    // The board's numbers are the reverse of the key states: its 1 becomes 2 (pressed) and its 2
    // becomes 1 (released). Passing them through unmapped would turn presses into releases.
    if (state == 1) return KEY_STATE_PRESSED;
    if (state == 2) return KEY_STATE_PRESSED_UP;
    return state;
}

void key_put_message(int board_code, int key, int state, int step) {
    std::printf("recv origin_key_value =%d_0x%x, key_value =%d_0x%x,key_state=%d,key_step=%d\r\n",
                board_code, board_code, key, key, state, step);
}

// The rocker machine once a direction (0 = none) is known.
bool rocker_advance(int direction, PanelKeyEvent& event) {
    RockerMachine& r = g_rocker;
    // Phase 1 counts as idle, so a direction seen now starts a fresh press.
    if (r.phase <= 1) {
        if (direction == 0) return false;
        r.phase = KEY_STATE_PRESSED;
        r.last_key = direction;
        r.counter = 0;
        event = {static_cast<uint32_t>(direction), KEY_STATE_PRESSED, 1};
        return true;
    }
    if (direction != r.last_key) {
        // The held key is let go; a new direction is pressed one step later.
        event = {static_cast<uint32_t>(r.last_key), KEY_STATE_PRESSED_UP, 1};
        // One call can give only one event, so the release goes out first and the phase falls back
        // to idle. If the rocker moved from up to left, this step releases up and the next one
        // presses left, provided left is still reported then.
        r.phase = 1;
        r.last_key = direction;
        r.counter = 0;
        return true;
    }
    struct Stage {
        uint32_t phase, step, next_phase, next_step;
    };
    // Each row leads from one phase to the next. With a direction held from step 0, steps 0-5 give
    // pressed, 6-11 repeat with step 10, 12-17 long pressed with step 50, and from 18 on
    // long-pressed repeat with step 100.
    static constexpr Stage kStages[] = {
        {KEY_STATE_PRESSED, 1, KEY_STATE_REPEAT, 10},
        {KEY_STATE_REPEAT, 10, KEY_STATE_LONG_PRESSED, 50},
        {KEY_STATE_LONG_PRESSED, 50, KEY_STATE_LONG_PRESSED_REPEAT, 100},
    };
    for (const Stage& s : kStages) {
        if (r.phase != s.phase) continue;
        const uint32_t key = static_cast<uint32_t>(direction);
        if (++r.counter <= 5) {
            event = {key, s.phase, s.step};
        } else if (s.phase == KEY_STATE_LONG_PRESSED) {
            // The next increment makes 6 again, so the phase never leaves long pressed and later
            // steps of the same direction land here too.
            r.counter = 5;  // stays in long-pressed repeat
            event = {key, s.next_phase, s.next_step};
        } else {
            r.phase = s.next_phase;
            r.counter = 0;
            event = {key, s.next_phase, s.next_step};
        }
        return true;
    }
    return false;
}

}  // namespace

// Swaps 63 with 65 and 64 with 66; the other codes come back unchanged. Applying it twice gives
// the original code.
int key_code_remap(int code) {
    if (code < 0 || code >= kRemappedCodes) return code;
    switch (code) {
        case 63:
            return 65;
        case 65:
            return 63;
        case 64:
            return 66;
        case 66:
            return 64;
        default:
            return code;
    }
}

void keypad_key_event_put(uint8_t key, uint8_t state, uint8_t step) {
    const int code = key_code_remap(key);
    const PanelKeyEvent event{static_cast<uint32_t>(code), board_state(state), step};
    // Key 0 stands for no key: nothing is kept for the task.
    if (code != 0) g_keys.put(event);
    key_put_message(key, code, static_cast<int>(event.key_state), step);
}

// A new report overwrites an untaken one and is not added to it: 3 steps followed by 2 leave 2.
void rotary_encoder_event_put(int encoder, uint8_t direction, uint16_t steps) {
    if (encoder != 0 && encoder != 1) return;
    g_encoders[encoder].direction = direction;
    g_encoders[encoder].steps = steps;
    std::printf("recv rotraty encoder[%d] = %d_%d\r\n", encoder, direction, steps);
}

void rocker_event_put(uint8_t flags, uint8_t x, uint8_t y) {
    g_rocker.flags = flags;
    g_rocker.x = x;
    g_rocker.y = y;
    std::printf("save roker_event flag =%d, x=%d,y=%d\r\n", flags, x, y);
}

void fader_event_put(uint8_t index, uint8_t value_low, uint8_t value_high) {
    const uint16_t value = static_cast<uint16_t>(value_low + 256 * value_high);
    // The index comes from the board; only the eleven ADC entries exist.
    if (index >= kAdcEntries) {
        std::printf("recv Adc[%d] = %d ignored\r\n", index, value);
        return;
    }
    g_adc[index] = value;
    // Entry 0 is stored like the others but belongs to the T-bar, so it sets no audio level.
    if (index >= 1 && index <= kFaders) {
        // The raw value travels as the event's step, and the release state makes it a single event
        // with no press before it. The audio level below is set in key-test mode as well.
        if (key_test_mode_get()) {
            const int key = kKeyFaderBase + index;
            g_keys.put({static_cast<uint32_t>(key), KEY_STATE_PRESSED_UP, value});
            key_put_message(key, key, KEY_STATE_PRESSED_UP, value);
        }
        // Full scale and above read as 100 rather than wrapping.
        const int position = fader_audio_position(index);
        audio_volume_set(position, fader_percent(static_cast<uint32_t>(value)));
        page_afv_audio_input_volume_refresh(position);
    }
    std::printf("recv Adc[%d] = %d\r\n", index, value);
}

// The position is kept twice, for tbar_position_get and as ADC entry 0. Calling
// tbar_position_store alone leaves the ADC entry as it was.
void tbar_event_put(uint8_t state, uint8_t position_low, uint8_t position_high) {
    const int position = position_low + 256 * position_high;
    tbar_position_store(position);
    g_adc[0] = static_cast<uint16_t>(position);
    tbar_state_set(state);
    if (key_test_mode_get()) {
        g_keys.put({kKeyTbar, KEY_STATE_PRESSED_UP, static_cast<uint32_t>(position)});
        key_put_message(kKeyTbar, kKeyTbar, KEY_STATE_PRESSED_UP, position);
    }
}

void tbar_position_store(int pos) {
    g_tbar_position = pos;
}
void tbar_state_set(int end) {
    g_tbar_state = end;
}
int tbar_position_get() {
    return g_tbar_position;
}
int tbar_state_get() {
    return g_tbar_state;
}

bool keypad_key_event_take_now(PanelKeyEvent& event) {
    return g_keys.take(event);
}

void keypad_key_event_clear() {
    g_keys.clear();
}

// Has no pacing of its own, so it belongs directly after a successful take, with the event that
// take returned.
bool keypad_key_release_take(const PanelKeyEvent& taken, PanelKeyEvent& release) {
    return g_keys.take_release_of(taken, release);
}

bool keypad_key_event_take(PanelKeyEvent& event) {
    const uint32_t now = static_cast<uint32_t>(now_ms());
    if (!elapsed_ms(g_key_take_time, kKeyTakeMs)) return false;
    // The interval restarts even if the queue turns out to be empty, so a key arriving just
    // afterwards waits for the next take.
    g_key_take_time = now;
    return keypad_key_event_take_now(event);
}

// A turn of 3 steps gives a press with step 3; the next take that finds no new steps gives the
// release with step 1, and the one after that gives nothing. While reports keep arriving, presses
// follow each other without a release between them. Each encoder is paced by its own time.
bool encoder_event_take(int encoder, PanelKeyEvent& event) {
    if (encoder != 0 && encoder != 1) return false;
    EncoderSlot& e = g_encoders[encoder];
    const uint32_t now = static_cast<uint32_t>(now_ms());
    if (!elapsed_ms(e.take_time, kKeyTakeMs)) return false;
    e.take_time = now;
    if (e.steps != 0) {
        const bool bit0 = (e.direction & 1) != 0;
        const int key = encoder == 0 ? (bit0 ? kKeyEncoderLeft : kKeyEncoderRight)
                                     : (bit0 ? kKeyFocusNear : kKeyFocusFar);
        e.last = {static_cast<uint32_t>(key), KEY_STATE_PRESSED, e.steps};
        // Without this the same report would be handed out as a new turn at every take.
        e.steps = 0;
        event = e.last;
        return true;
    }
    if (e.last.key_state == KEY_STATE_PRESSED && e.last.key_value != 0) {
        // The board reports turns only: the end of a turn is a release of its key.
        e.last = {e.last.key_value, KEY_STATE_PRESSED_UP, 1};
        event = e.last;
        return true;
    }
    e.last = PanelKeyEvent{};
    return false;
}

// Draws on the same steps as encoder_event_take, so whichever runs first gets them. No event is
// recorded here, and therefore no release follows from this take.
int encoder_steps_take(int encoder) {
    if (encoder != 0 && encoder != 1) return 0;
    EncoderSlot& e = g_encoders[encoder];
    const int steps = (e.direction & 1) ? -e.steps : e.steps;
    e.steps = 0;
    return steps;
}

// Positive y is up and negative x is left, so (-3, 7) gives up-left. Size plays no part: the
// slightest deflection on both axes already counts as a diagonal.
int rocker_direction_key(int x, int y) {
    if (x == 0) return y > 0 ? kKeyRockerUp : y < 0 ? kKeyRockerDown : 0;
    if (x < 0) return y == 0 ? kKeyRockerLeft : y > 0 ? kKeyRockerUpLeft : kKeyRockerDownLeft;
    return y == 0 ? kKeyRockerRight : y > 0 ? kKeyRockerUpRight : kKeyRockerDownRight;
}

bool rocker_event_step(PanelKeyEvent& event) {
    RockerMachine& r = g_rocker;
    // The report carries magnitudes, with the sign in the flags: bit 0 set means positive x, bit 4
    // set positive y. Flags 0x10 with x 4 and y 2 give (-4, 2), which is up-left.
    const int x = r.x == 0 ? 0 : (r.flags & 0x01) ? r.x : -r.x;
    const int y = r.y == 0 ? 0 : (r.flags & 0x10) ? r.y : -r.y;
    // A report serves one step only. If no new one arrives before the next step, the rocker reads
    // as centred and a held direction is released.
    r.flags = r.x = r.y = 0;
    r.last_x = x;
    r.last_y = y;
    return rocker_advance(rocker_direction_key(x, y), event);
}

int rocker_last_x_get() {
    return g_rocker.last_x;
}
int rocker_last_y_get() {
    return g_rocker.last_y;
}

int adc_value_get(int index) {
    return index >= 0 && index < kAdcEntries ? g_adc[index] : 0;
}

// Replacing the encoder slots and the rocker machine also forgets presses already handed out, so
// no release follows for them.
void keypad_inputs_reset() {
    g_keys.clear();
    g_key_take_time = 0;
    for (EncoderSlot& e : g_encoders)
        e = EncoderSlot{};
    g_rocker = RockerMachine{};
    for (uint16_t& v : g_adc)
        v = 0;
    g_tbar_position = 0;
    g_tbar_state = 0;
}

// Faders 1-8 map to positions 0-7, but 9 maps to 12 and 10 to 11, so the position can't be
// computed from the number.
int fader_audio_position(int fader) {
    return fader >= 1 && fader <= kFaders ? kFaderPosition[fader - 1] : -1;
}

int fader_percent(uint32_t value) {
    // Limiting the value before multiplying keeps the product from overflowing 32 bits. 512 gives
    // 50, 1023 rounds down to 99, and 1024 or more gives 100.
    const uint32_t percent = (std::min(value, kFaderFullScale) * 100u) >> 10;
    return std::min(static_cast<int>(percent), kLevelMax);
}
