/*
 * Lambdas without captures convert to plain function pointers, so each entry can be called before
 * start-up replaces it.
 */
#include "panelui/settings/auto_save_panel_hooks.h"

AutoSavePanelHooks& auto_save_panel_hooks() {
    static AutoSavePanelHooks hooks{
        [] { return 0; },  // audio_board_dirty_get
        [](int) {},        // audio_board_dirty_set
        [] { return 0; },  // SaveAudioBoardSetting
        [] {},             // camera_control_save_if_changed
    };
    return hooks;
}
