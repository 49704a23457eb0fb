// The OUTPUT screen's builder is split along its panels; setup_screen_output calls these in
// creation order. Internal to the screen builders.
#pragma once

#include "panelui/gui/screens/screen_set.h"

void output_build_bitrate_panel(ScreenSet* ui);
void output_build_mode_panel(ScreenSet* ui);
void output_build_stream_panel(ScreenSet* ui);
void output_build_record_panel(ScreenSet* ui);
void output_build_disk_info_panel(ScreenSet* ui);
void output_build_config_panel(ScreenSet* ui);
void output_build_disk_format_panel(ScreenSet* ui);
