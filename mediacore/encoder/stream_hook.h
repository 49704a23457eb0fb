// The encoded stream on its way out: the stream writer walks a finished stream buffer's sections
// (completing filler data), the stream hook gathers them into whole access units cut at the
// access-unit delimiters and hands each to `encoder_output_hook` with the channel's video id.
//
// Everything runs on the kit's status thread of the channel's run. Each video id (0 to 6) has one
// unit buffer of kStreamUnitCapacity bytes, allocated at its first section and kept for the life
// of the process; no allocation happens per section. A unit is delivered when the next delimiter
// arrives, or when the run ends (`stream_hook_finish`) if its last section ended a frame.
// Each unit goes with its stream's clock (unit_clock.h): the time its picture was taken, from the
// stream buffer the unit begins in (source_time.h), so pictures the encoder never got leave a gap;
// a unit whose buffer has no time (file and pattern encodes) lies one picture of the channel's
// frame rate (taken from the settings at every stream buffer) after the unit before it. Times
// rise from unit to unit, also within a burst.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>

#include "platform/vcu/enc_settings.h"
#include "platform/vcu/kit_buffer.h"
#include "platform/vcu/kit_meta.h"

constexpr uint32_t kStreamUnitCapacity = 0x1400000;  // 20 MiB
constexpr int kStreamHookVideoIds = 7;

// A stream buffer the stream writer cannot pass on; the text says why.
class StreamWriterError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Hands every section of `stream` to the stream hook in order, filler sections completed in place
// (in stream order, continuing at the buffer's start when one wraps); the number of sections that
// end a frame. Throws StreamWriterError ("Codec must be either AVC or HEVC", "Section length(N)
// must be higher than 4", "pData[uLength] must end with 0x80", or a section outside the buffer);
// the sections before the failing one have been handed on. `bytes` (optional) grows by the length
// of every section handed on.
int stream_writer_write(AL_TBuffer* stream, const AL_TEncSettings& settings, int videoID,
                        uint64_t* bytes = nullptr);

// One section of a stream buffer for video id `videoID`.
void stream_hook_section(const AL_TBuffer* stream, const AL_TStreamSection& section, int videoID);

// Drops the unit being gathered and every section up to the next delimiter (after an error).
void stream_hook_drop_unit(int videoID);

// End of a run: delivers the unit being gathered when its last section ended a frame, else drops
// it with a log line; the next run's first delimiter then delivers nothing.
void stream_hook_finish(int videoID);

// Forgets every video id's unit and picture clock (tests).
void stream_hook_reset_for_tests();

// One picture of the bit-rate statistics: its bytes so far and whether its end has arrived.
struct ImageSize {
    int32_t size;
    bool finished;
};

// Adds the sections of `stream` to the pictures of `sizes` (a new picture begins behind every
// section that ends a frame). Throws std::runtime_error "You need at least one empty image size
// structure to begin the first frame" when `sizes` is empty.
void split_picture_sizes(const AL_TBuffer* stream, std::deque<ImageSize>& sizes);
