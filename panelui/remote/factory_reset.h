// The factory reset: every settings record, the stored views, the chroma key, the camera control
// and the audio-effect board back to their defaults, the mixer's own reset, and the removal of
// the media engine's settings folder.
#pragma once

constexpr const char* kEngineConfigFolder = "/run/media/udisk-mmcblk0p1/config/";

void factory_reset();
// Only the removal of the media engine's settings folder.
void engine_config_remove();
