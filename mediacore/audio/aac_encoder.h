// AAC-LC encoder interface: interleaved PCM in, raw AAC frames (no ADTS header) out.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "faac.h"

struct aacenc_handle {
    faacEncHandle enc = nullptr;
    std::vector<uint8_t> out_buf;  // max_out bytes, used when the caller gives no buffer
    std::vector<uint8_t> work;     // PCM short of a whole frame, waiting for the next call
    std::deque<std::vector<uint8_t>> pending;  // frames made but not yet handed out
    unsigned long in_samples = 0;              // samples per frame over all channels
    unsigned long max_out = 0;                 // largest frame in bytes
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
// Encodes `pcm` after the PCM left from the previous call; PCM short of a whole frame is kept for
// the next call. Writes one AAC frame into `out` (or the handle's buffer; it must hold max_out
// bytes) and returns its bytes, 0 when none is ready (the encoder's look-ahead), negative on an
// encoder error. When a call makes more than one frame, the others are handed out, in order, by
// the following calls, so a caller that gives one frame of PCM per call takes one frame per call.
// Blocks of 10 bytes or less are refused (0) and not kept.
int aacenc_encode(aacenc_handle* handle, const uint8_t* pcm, int len, uint8_t* out);
// The same, handing out every frame ready now (frames held back by aacenc_encode first) in
// `frames`; returns how many, negative on an encoder error.
int aacenc_encode_frames(aacenc_handle* handle, const uint8_t* pcm, int len,
                         std::vector<std::vector<uint8_t>>& frames);
// End of the stream: encodes the kept PCM (padded with silence to a frame) and drains the
// encoder's look-ahead into `frames`; returns how many. The handle encodes nothing afterwards.
int aacenc_flush(aacenc_handle* handle, std::vector<std::vector<uint8_t>>& frames);
void aacenc_close(aacenc_handle* handle);

// Writes a fixed 13-byte silent ADTS frame (AAC-LC, 44100 Hz, mono); returns 13, 0 for no buffer.
int aac_silent_frame(uint8_t* buffer);
