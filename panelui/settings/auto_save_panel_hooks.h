// What the auto-save needs of the front panel's audio-effect board and camera-control stores.
//
// The control program's start-up fills the table (room_hooks_install); until then the board
// reads as unchanged and nothing is saved for it. Main thread.
#pragma once

struct AutoSavePanelHooks {
    // The changed mark of the audio-effect board settings (0/1).
    int (*audio_board_dirty_get)();
    void (*audio_board_dirty_set)(int flag);
    // Writes AudioBoardSetting.sav; 1 written, 0 failed.
    int (*SaveAudioBoardSetting)();
    // Writes Camera_Control.sav when the camera-control record differs from its last saved copy.
    void (*camera_control_save_if_changed)();
};

AutoSavePanelHooks& auto_save_panel_hooks();
