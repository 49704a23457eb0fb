// The picture-overlay requests of the mixer link that nothing in the program sends yet (groups
// 146 = logo and still, 147 = background), as one table. Each is a request: it waits for the
// mixer's answer like the overlay operations do. Main thread only.
#pragma once

#include <cstdint>

enum class OverlayRequest {
    LogoFileExists,   // 146/3, d1 = index; answered with the flag in d2
    StillSelect,      // 146/32, d1 = index
    StillFileExists,  // 146/35, d1 = index; answered with the flag in d2
    Logo48,           // 146/48, d2 = value
    Logo49,           // 146/49
    Logo50,           // 146/50, d2 = value
    Logo51,           // 146/51
    BgFileExists,     // 147/3, d1 = index; answered with the flag in d2
    Bg16,             // 147/16, d2 = value
    Bg17,             // 147/17
    Bg18,             // 147/18, d2 = value
    Bg19,             // 147/19
};

// Sends the request with `value` in the argument byte the table names (ignored by requests
// without one). Returns the answer's data word, 0 when the mixer is silent.
uint32_t overlay_request(OverlayRequest request, uint8_t value = 0);

// The mixer's file-exists flag (answer d2) of a picture index: LogoFileExists, StillFileExists or
// BgFileExists; false when the mixer is silent.
bool overlay_file_exists_request(OverlayRequest request, uint8_t index);
