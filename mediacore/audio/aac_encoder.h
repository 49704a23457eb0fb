// AAC-LC encoder interface: interleaved PCM in, raw AAC frames (no ADTS header) out.
#pragma once

#include <cstdint>
#include <vector>

#include "faac.h"

struct aacenc_handle {
    faacEncHandle enc = nullptr;
    std::vector<uint8_t> out_buf;  // max_out bytes, used when the caller gives no buffer
    std::vector<uint8_t> work;     // PCM waiting to be encoded
    unsigned long in_samples = 0;  // samples per frame over all channels
    unsigned long max_out = 0;     // largest frame in bytes
    int32_t bits = 0;
    int32_t in_bytes = 0;  // PCM bytes of one frame
    uint8_t ready = 0;
    unsigned sample_rate = 0;
    unsigned channels = 0;
    unsigned input_format = 0;
};

// input_format: 1 16-bit, 2 24-bit, 3 32-bit, 4 float. nullptr for other formats or when the
// encoder cannot be opened.
aacenc_handle* aacenc_init(unsigned sample_rate, unsigned channels, unsigned input_format);
// Encodes the whole frames in `pcm` into `out` (or the handle's buffer; it must hold max_out
// bytes). Returns the bytes of the last frame, 0 when none was produced, negative on error. PCM
// beyond whole frames is discarded.
int aacenc_encode(aacenc_handle* handle, const uint8_t* pcm, int len, uint8_t* out);
void aacenc_close(aacenc_handle* handle);

// Writes a fixed 13-byte silent ADTS frame (AAC-LC, 44100 Hz, mono); returns 13, 0 for no buffer.
int aac_silent_frame(uint8_t* buffer);
