// The screens the front panel looks at: which one is active decides what a key does, and the
// settings screen's key-test label shows the key test. The screen builders fill this record as
// they build (until then every pointer is null and no screen counts as active); tests fill it with
// plain screens. Main thread.
#pragma once

#include "lvgl.h"

struct PanelScreens {
    lv_obj_t* home = nullptr;
    lv_obj_t* input = nullptr;
    lv_obj_t* ndi_decoder = nullptr;
    lv_obj_t* img_lib = nullptr;
    lv_obj_t* output = nullptr;
    lv_obj_t* record_config = nullptr;
    lv_obj_t* views = nullptr;
    lv_obj_t* effect = nullptr;
    lv_obj_t* ptz = nullptr;
    lv_obj_t* ptz_setting = nullptr;
    lv_obj_t* setting = nullptr;
    lv_obj_t* update = nullptr;
    lv_obj_t* chroma_key = nullptr;
    lv_obj_t* pip = nullptr;
    lv_obj_t* pip_adjust = nullptr;
    lv_obj_t* audio = nullptr;
    lv_obj_t* audio_advanced = nullptr;
    lv_obj_t* audio_effect = nullptr;
    lv_obj_t* custom_format = nullptr;
    // The settings screen's key-test label.
    lv_obj_t* setting_key_test_label = nullptr;
};

PanelScreens& panel_screens();

// The active screen of the default display; null without a display.
lv_obj_t* panel_active_screen();
// True when `screen` is built and is the active screen.
bool panel_screen_active(const lv_obj_t* screen);
// Loads a built screen at once (no animation, the old screen kept); a null screen is ignored.
void panel_screen_load(lv_obj_t* screen);
