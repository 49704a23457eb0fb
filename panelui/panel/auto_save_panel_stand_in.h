// The audio-effect board and camera-control stores that the auto-save writes, in their least form
// until the panel code exists: records of the right sizes, all zero.
#pragma once

// The changed mark of the audio-effect board settings (0/1).
int audio_board_dirty_get();
void audio_board_dirty_set(int flag);
// Writes AudioBoardSetting.sav; 1 written, 0 failed.
int SaveAudioBoardSetting();
// Writes Camera_Control.sav when the camera-control record differs from its last saved copy.
void camera_control_save_if_changed();
