// The factory reset: every settings record, the stored views, the chroma key, the camera control
// and the audio-effect board back to their defaults, the mixer's own reset, the removal of the
// media engine's settings folder, and the running engine sent the programme's encoding the
// defaults give (it would take its own defaults, the same, only at its next start). While the
// engine records, the output format and bit rate stay as the recording runs. Told in the story.
#pragma once

#include <string>

constexpr const char* kEngineConfigFolder = "/run/media/udisk-mmcblk0p1/config/";

void factory_reset();
// Only the removal of the media engine's settings folder (below the device root, off the device
// too): false, with the reason in `failure` (when given), when it could not be removed.
bool engine_config_remove(std::string* failure = nullptr);
