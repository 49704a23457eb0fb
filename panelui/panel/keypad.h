// The keypad board's input: keys, two rotary encoders, the rocker, ten faders and the T-bar.
//
// The board link's frame handler calls the put operations. Key reports (and, in key-test mode,
// the fader and T-bar values) wait in order for the task's take, so that a press and its release
// that both come between two takes are both taken (a newer report replaces the untaken one only
// when both repeat a value); the encoders and the rocker keep only their newest report. Once per
// main-loop pass panel_key_task polls the board links, turns the stored values into
// PanelKeyEvents at fixed rates (keys and encoders every 50 ms, one key event per take, or a press
// with its release; the rocker every 150 ms), applies the keypad lock and routes each event to the
// key-test page or to the panel key dispatch; then it runs the LED task. Faders set audio levels at
// once. Everything here runs on the main thread; nothing is locked.
#pragma once

#include <cstdint>

struct PanelKeyEvent {
    uint32_t key_value = 0;
    uint32_t key_state = 0;  // 0 = no event
    uint32_t key_step = 0;
    bool operator==(const PanelKeyEvent& o) const {
        return key_value == o.key_value && key_state == o.key_state && key_step == o.key_step;
    }
};

// Key states (bit values).
constexpr uint32_t KEY_STATE_PRESSED_UP = 1;  // released
constexpr uint32_t KEY_STATE_PRESSED = 2;
constexpr uint32_t KEY_STATE_REPEAT = 4;
constexpr uint32_t KEY_STATE_LONG_PRESSED = 8;
constexpr uint32_t KEY_STATE_LONG_PRESSED_REPEAT = 16;

// Key codes this module produces besides the board keys 1-76.
constexpr int kKeyMenu = 70;
constexpr int kKeyEnter = 73;
constexpr int kKeyEncoderLeft = 77;  // encoder 0, direction bit 0 set
constexpr int kKeyEncoderRight = 78;
constexpr int kKeyRockerUp = 79;
constexpr int kKeyRockerDown = 80;
constexpr int kKeyRockerLeft = 81;
constexpr int kKeyRockerRight = 82;
constexpr int kKeyRockerUpLeft = 83;
constexpr int kKeyRockerDownLeft = 84;
constexpr int kKeyRockerUpRight = 85;
constexpr int kKeyRockerDownRight = 86;
constexpr int kKeyFocusFar = 87;   // encoder 1, direction bit 0 clear
constexpr int kKeyFocusNear = 88;  // encoder 1, direction bit 0 set
constexpr int kKeyFaderBase = 88;  // fader n (1-10) is key 88 + n in key-test mode
constexpr int kKeyTbar = 99;
constexpr int kKeyComposite = 160;

constexpr int kFaders = 10;
constexpr int kAdcEntries = 11;  // 0 the T-bar, 1-10 the faders
constexpr uint32_t kKeypadStartDelayMs = 5000;
constexpr uint32_t kKeyTakeMs = 50;
constexpr uint32_t kRockerStepMs = 150;
constexpr uint32_t kLockToggleGuardMs = 3000;
constexpr uint32_t kKeyTestLedRestoreMs = 1000;
constexpr uint32_t kTbarExitFollowUpMs = 500;

// The audio position (UI position of the mixer pages) of fader 1-10; -1 for other numbers.
int fader_audio_position(int fader);
// A 10-bit fader value as percent: (value x 100) >> 10; values beyond full scale read as 100.
int fader_percent(uint32_t value);

// Put operations of the board link (data bytes of the frames).
void keypad_key_event_put(uint8_t key, uint8_t state, uint8_t step);
void fader_event_put(uint8_t index, uint8_t value_low, uint8_t value_high);
void rocker_event_put(uint8_t flags, uint8_t x, uint8_t y);
void rotary_encoder_event_put(int encoder, uint8_t direction, uint16_t steps);
void tbar_event_put(uint8_t state, uint8_t position_low, uint8_t position_high);

// Once per main-loop pass: board links, key events, key LEDs.
void panel_key_task();
void task_process_keypad();

// False when unlocked; when locked shows the unlock tip and answers true.
bool keypad_lock_check();
// MENU while unlocked and every key while locked: answers whether the event goes on.
bool keypad_lock_key_handler(const PanelKeyEvent& event);
// The armed flag, shared with the key action stage: set by a press, consumed by its release.
bool key_armed_get();
void key_armed_set(bool armed);

// Key-test mode: every event goes to the key-test page. Switching it off restores the key LEDs
// 1000 ms later.
void key_test_mode_set(bool on);
bool key_test_mode_get();

// The mixer left T-bar mode: the bar's manual take ends (a take only at the far end,
// tbar_take_end) and the layers are read and checked again, each 500 ms later. Board frame, remote
// command and the T-bar's own end all call this one.
void tbar_mode_exit();
// The T-bar position (0-1024) and the end (0 or 1) at which the bar rests.
void tbar_position_store(int pos);
void tbar_state_set(int end);
int tbar_position_get();
int tbar_state_get();

// Steps of the task, for tests and tools.
// Takes the rocker's stored report and advances the rocker machine; true with an event.
bool rocker_event_step(PanelKeyEvent& event);
// Encoder 0 or 1, at most every 50 ms; true with an event (a turn or the synthetic release).
bool encoder_event_take(int encoder, PanelKeyEvent& event);
// The oldest waiting key event, at most every 50 ms; true with an event.
bool keypad_key_event_take(PanelKeyEvent& event);
// After a take: the release of the taken key when it waits right behind it (taken at the same
// take, so that a tap is one take); true with it.
bool keypad_key_release_take(const PanelKeyEvent& taken, PanelKeyEvent& release);

// Small operations nothing in the program calls.
void keypad_lock_set(bool locked);
bool keypad_lock_get();
uint32_t keypad_lock_time_get();
void keypad_lock_time_set(uint32_t ms);
int key_code_remap(int code);
// The stored steps of an encoder, negative when its direction bit 0 is set; cleared.
int encoder_steps_take(int encoder);
// The rocker key of a direction (only the signs count); 0 for none.
int rocker_direction_key(int x, int y);
int rocker_last_x_get();
int rocker_last_y_get();
// ADC entry 0-10 (0 the T-bar); 0 for other indexes.
int adc_value_get(int index);
// The oldest waiting key event without the 50 ms pacing, and a clear of every waiting one.
bool keypad_key_event_take_now(PanelKeyEvent& event);
void keypad_key_event_clear();
// A one-byte flag kept by the keypad for tools; nothing reads it.
void keypad_spare_flag_set(uint8_t flag);
uint8_t keypad_spare_flag_get();
// Hand an event straight to the panel key dispatch or to the key-test page, as one event or as
// its three values, without the task's lock and mode checks; each answers the callee's answer.
bool keypad_forward_dispatch(const PanelKeyEvent& event);
bool keypad_forward_dispatch_values(uint32_t key, uint32_t state, uint32_t step);
bool keypad_forward_key_test(const PanelKeyEvent& event);
bool keypad_forward_key_test_values(uint32_t key, uint32_t state, uint32_t step);

// Tests: every stored input, the task, the lock and key-test mode back to their start.
void keypad_state_reset();
// The stored inputs alone.
void keypad_inputs_reset();
