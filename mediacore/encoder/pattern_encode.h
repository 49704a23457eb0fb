// One encode run of generated pictures through the codec device, the kit's pools and its
// encoder, the way an encode channel drives them: the tool kit_encode and the benchmark use it.
//
// Runs on the caller's thread; the encoder's results arrive on the scheduler's status thread,
// where the sections are appended to the output file in order.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "platform/vcu/enc_settings.h"
#include "platform/vcu/kit_buffer.h"

class IFrameSink;

struct PatternEncodeOptions {
    bool hevc = false;
    int width = 1920;
    int height = 1080;
    int fps = 60;
    int frames = 600;
    int gop = 60;
    uint32_t bit_rate_kbps = 8000;
    std::string output;  // empty: the stream is counted, not written
    // Settings to encode with instead of those made from the fields above; the source pictures
    // still have `width` x `height`.
    const AL_TEncSettings* settings = nullptr;
    // Gets every stream buffer (on the status thread) before it goes back to the encoder, as a
    // channel's stream output does.
    IFrameSink* stream_sink = nullptr;
};

struct PatternEncodeResult {
    bool ok = false;
    std::string error;  // why not ok
    int pictures = 0;   // access units delivered
    int key_pictures = 0;
    uint64_t bytes = 0;
    double seconds = 0;      // wall clock of the run
    double cpu_seconds = 0;  // this process, user + system
};

// Fills one NV12 source buffer with picture `index`.
using PictureFiller = std::function<void(AL_TBuffer* picture, int index)>;

// Settings warnings (coherency corrections) go to `notes`.
PatternEncodeResult RunPatternEncode(const PatternEncodeOptions& options, const PictureFiller& fill,
                                     std::ostream& notes);
