// The front-panel operations that the mixer control calls, in their least form until the panel
// code exists: the T-bar state, the T-bar-mode exit, the custom-key LEDs, the camera presets and
// the microphone gains of the audio-effect board.
#pragma once

#include <cstdint>
#include <vector>

// The panel's T-bar position (0-1024) and the end (0 or 1) at which it rests.
void tbar_position_store(int pos);
int tbar_position_get();
void tbar_state_set(int end);
int tbar_state_get();

// The T-bar-mode exit as a soft-timer callback: prints "FPGA EXIT T-BAR MODE" and arms the end of
// the manual take, the layer-state query and the layer check, each 500 ms later.
void tbar_mode_exit_now();

// The ten custom-key LEDs (codes 11-20) to mode 10. Their sending to the keypad board arrives with
// the panel.
void custom_key_leds_off();
int custom_key_led_mode_get(int key);

// Camera presets of the PTZ cameras. Until camera control exists the calls are only noted.
struct CameraPresetCall {
    bool save;
    int channel;
    int preset;
    bool operator==(const CameraPresetCall& o) const {
        return save == o.save && channel == o.channel && preset == o.preset;
    }
};
void camera_preset_recall(int channel, int preset);
void camera_preset_save(int channel, int preset);
const std::vector<CameraPresetCall>& camera_preset_calls();
void camera_preset_calls_clear();

// Microphone gains of the audio-effect board (mic 0 or 1; other numbers change nothing): stored,
// marked for saving and sent as 129/6 (d1 = gain of mic 1, d2 = gain of mic 2) through the board
// sender that the serial board link installs.
using AudioBoardFrameSender = void (*)(uint8_t cmd, uint8_t sub, uint8_t d1, uint8_t d2,
                                       uint8_t d3);
void audio_board_frame_sender_set(AudioBoardFrameSender sender);
void audio_board_mic_gain_set(int mic, int gain);
uint16_t audio_board_mic_gain_get(int mic);

// Tests: the state above back to its start.
void mixer_panel_pending_reset();
