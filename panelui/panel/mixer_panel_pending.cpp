/*
 * Records camera preset calls in a list and keeps two microphone gains, handing each gain change
 * to an installed sender callback.
 */
#include "panelui/panel/mixer_panel_pending.h"

#include <cstdio>

#include "panelui/panel/auto_save_panel_stand_in.h"

namespace {

std::vector<CameraPresetCall> g_camera_calls;
uint16_t g_mic_gains[2] = {0, 0};
AudioBoardFrameSender g_board_sender = nullptr;

}  // namespace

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
    // Both gains go out whichever one changed, each cut to its low byte: a stored 300 is sent as
    // 44. Without a sender the gain is still stored and marked for saving.
    if (g_board_sender)
        g_board_sender(129, 6, static_cast<uint8_t>(g_mic_gains[0]),
                       static_cast<uint8_t>(g_mic_gains[1]), 0);
    audio_board_dirty_set(1);
}

uint16_t audio_board_mic_gain_get(int mic) {
    return mic == 0 || mic == 1 ? g_mic_gains[mic] : 0;
}

// Also uninstalls the sender, so later gain changes are stored but not sent until one is set
// again.
void mixer_panel_pending_reset() {
    g_camera_calls.clear();
    g_mic_gains[0] = g_mic_gains[1] = 0;
    g_board_sender = nullptr;
}
