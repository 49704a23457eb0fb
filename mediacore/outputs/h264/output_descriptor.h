// One output of the engine (the recorder, the RTMP push, the NDI|HX sender, ...) as the hand-out
// sees it: a name, a context made by `open`, the video and audio writes, a gate, a status and
// `close`. The list of outputs is installed once in the registry (output_registry.h) and walked
// for every access unit and every AAC frame, in the list's order.
//
// Writes run on the thread that hands the unit or frame out (the kit's status thread of the
// encode channel, the audio capture thread) and must take no lock that a slow peer may hold: they
// copy what they keep and return. The data belongs to the caller after the write.
#pragma once

#include <cstdint>

#include "mediacore/outputs/h264/unit_clock.h"

// One whole access unit, beginning with the start code of its first NAL unit.
struct OutputUnit {
    int video_id = 0;  // 0 the programme, 1-6 the inputs
    const uint8_t* data = nullptr;
    int size = 0;
    int width = 0;
    int height = 0;
    const UnitClock* clock = nullptr;  // the picture clock of its stream; null: stamp on arrival
};

// One AAC frame (48 kHz stereo, raw) of a capture channel.
struct OutputAudio {
    int channel = 0;  // 0 the programme, 1-4 the inputs
    const uint8_t* data = nullptr;
    int size = 0;
};

// Which streams an output takes.
enum class OutputTakes : uint8_t {
    Programme,  // video id 0 and capture channel 0 only
    Every,      // every video id and capture channel
};

struct OutputStatus {
    bool running = false;  // connected, recording or switched on, as the output means it
};

struct OutputDescriptor {
    const char* name;  // logs and tests
    OutputTakes takes;
    // Makes the instance's context (null is a valid context); called when the list is installed.
    void* (*open)();
    // Read before each write: a closed gate skips the output for that unit or frame. Null: open.
    bool (*gate)(void* context);
    void (*write_video)(void* context, const OutputUnit& unit);
    void (*write_audio)(void* context, const OutputAudio& frame);
    // Releases the context; called when the list is replaced or cleared.
    void (*close)(void* context);
    OutputStatus (*status)(void* context);
};
