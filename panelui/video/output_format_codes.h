// Small fixed mappings of the output settings.
#pragma once

#include <cstdint>

// The media engine's display-mode code of an output format id: 12 -> 0, 10 -> 1, 75 -> 2,
// 76 -> 3, 74 -> 4; any other id unchanged.
int engine_display_mode_code(int id);

// Streaming bit rate of choice 0-5 in kbit/s (2000, 4000, 6000, 8000, 16000, 32000); 0 otherwise.
uint32_t bitrate_kbps_of_index(int index);
