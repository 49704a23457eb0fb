#include "panelui/panel/mixer_panel_pending.h"

#include <cstdio>

#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/pip_geometry.h"
#include "panelui/mixer/takes.h"
#include "panelui/panel/auto_save_panel_stand_in.h"
#include "panelui/runtime/soft_timers.h"

namespace {

constexpr int kCustomKeyLeds = 10;
constexpr int kCustomKeyFirst = 11;
constexpr int kLedModeOff = 10;

int g_tbar_position = 0;
int g_tbar_state = 0;
int g_custom_key_modes[kCustomKeyLeds] = {};
std::vector<CameraPresetCall> g_camera_calls;
uint16_t g_mic_gains[2] = {0, 0};
AudioBoardFrameSender g_board_sender = nullptr;

}  // namespace

void tbar_position_store(int pos) {
    g_tbar_position = pos;
}
int tbar_position_get() {
    return g_tbar_position;
}
void tbar_state_set(int end) {
    g_tbar_state = end;
}
int tbar_state_get() {
    return g_tbar_state;
}

void tbar_mode_exit_now() {
    std::printf("FPGA EXIT T-BAR MODE\r");
    soft_timer_start(manual_take_end, 500);
    soft_timer_start(layer_states_query, 500);
    soft_timer_start(CheckLayerSettingChange, 500);
}

void custom_key_leds_off() {
    for (int& mode : g_custom_key_modes)
        mode = kLedModeOff;
}

int custom_key_led_mode_get(int key) {
    const int i = key - kCustomKeyFirst;
    return i >= 0 && i < kCustomKeyLeds ? g_custom_key_modes[i] : 0;
}

void camera_preset_recall(int channel, int preset) {
    g_camera_calls.push_back({false, channel, preset});
}
void camera_preset_save(int channel, int preset) {
    g_camera_calls.push_back({true, channel, preset});
}
const std::vector<CameraPresetCall>& camera_preset_calls() {
    return g_camera_calls;
}
void camera_preset_calls_clear() {
    g_camera_calls.clear();
}

void audio_board_frame_sender_set(AudioBoardFrameSender sender) {
    g_board_sender = sender;
}

void audio_board_mic_gain_set(int mic, int gain) {
    if (mic != 0 && mic != 1) return;
    g_mic_gains[mic] = static_cast<uint16_t>(gain);
    if (g_board_sender)
        g_board_sender(129, 6, static_cast<uint8_t>(g_mic_gains[0]),
                       static_cast<uint8_t>(g_mic_gains[1]), 0);
    audio_board_dirty_set(1);
}

uint16_t audio_board_mic_gain_get(int mic) {
    return mic == 0 || mic == 1 ? g_mic_gains[mic] : 0;
}

void mixer_panel_pending_reset() {
    g_tbar_position = 0;
    g_tbar_state = 0;
    for (int& mode : g_custom_key_modes)
        mode = 0;
    g_camera_calls.clear();
    g_mic_gains[0] = g_mic_gains[1] = 0;
    g_board_sender = nullptr;
}
