// The one hand-over point of compressed video in the engine: every whole access unit of every
// encode channel goes to the installed outputs (output_registry.h) in their order: the recorder
// of its video id, and for the programme (video id 0) also the RTMP push, the NDI|HX sender and
// the RTSP output.
//
// Called on the kit's status thread of the channel's run; each video id belongs to one channel at
// a time, so its counter is touched by one thread at a time. The outputs copy what they keep; the
// hook owns nothing after the call and takes no lock.
#pragma once

#include <cstdint>

#include "mediacore/outputs/h264/unit_clock.h"

// Units beginning 00 00 00 01 21 (a non-key slice behind a 4-byte start code) above this size are
// logged and dropped.
constexpr int kOutputHookMaxSliceUnit = 1500000;
// Every this many units of a video id one unit is logged.
constexpr uint32_t kOutputHookLogEvery = 300;

// One whole access unit, beginning with the start code of its first NAL unit, with the picture
// clock of its stream (null: the outputs stamp it on arrival).
void encoder_output_hook(int videoID, const uint8_t* data, int size, int width, int height,
                         const UnitClock* clock = nullptr);

// Puts the per-video-id log counters back to 0 (tests).
void encoder_output_reset_counters();
