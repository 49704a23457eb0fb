// The front-panel operations that the mixer control calls, in their least form until the camera
// control and audio-effect board code exists: the camera presets and the microphone gains of the
// audio-effect board.
#pragma once

#include <cstdint>
#include <vector>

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
