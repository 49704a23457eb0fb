// Stand-in for the audio-effect board and camera-control stores until the panel code exists:
// records of the right sizes, all zero, saved through the settings file helpers. Remove this file
// when the panel provides these functions.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "panelui/panel/auto_save_panel_stand_in.h"
#include "panelui/settings/settings_files.h"

namespace {
constexpr size_t kAudioBoardSettingSize = 636;
constexpr size_t kCameraControlSize = 124;

uint8_t g_audio_board_setting[kAudioBoardSettingSize];
int g_audio_board_dirty = 0;
uint8_t g_camera_control[kCameraControlSize];
uint8_t g_camera_control_saved[kCameraControlSize];
}  // namespace

int audio_board_dirty_get() {
    return g_audio_board_dirty;
}
void audio_board_dirty_set(int flag) {
    g_audio_board_dirty = flag;
}

int SaveAudioBoardSetting() {
    std::printf("SaveAudioBoardSetting\r");
    return write_file_whole("AudioBoardSetting.sav", g_audio_board_setting,
                            sizeof g_audio_board_setting);
}

void camera_control_save_if_changed() {
    if (std::memcmp(g_camera_control, g_camera_control_saved, sizeof g_camera_control) == 0) return;
    std::memcpy(g_camera_control_saved, g_camera_control, sizeof g_camera_control);
    write_file_whole("Camera_Control.sav", g_camera_control, sizeof g_camera_control);
    std::printf("save_camera_control_saving\r");
}
