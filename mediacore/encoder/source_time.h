// When a source picture was taken, carried from the picture hand-over to the encoded unit.
//
// The hand-over stamps each source buffer as the logic takes it; the encoder sink copies the
// stamp of the source onto the stream buffer of its unit (both on buffers the kit hands back
// with their meta-data), and the stream hook stamps the unit from it. The record sits on the
// buffer as meta-data of its own type and is replaced at every stamp, so pooled buffers that come
// round again never keep an old time. A buffer without a record has no known time.
#pragma once

#include <cstdint>

#include "platform/vcu/kit_buffer.h"

// Meta-data type of the record; above every type the codec kit defines.
constexpr AL_EMetaType kSourceTimeMetaType = static_cast<AL_EMetaType>(0x5354);

// Sets the buffer's time (CLOCK_MONOTONIC in kUnitClockHz ticks); false when no record could be
// attached (no memory).
bool source_time_set(AL_TBuffer* buffer, int64_t time);
// Forgets the buffer's time.
void source_time_clear(AL_TBuffer* buffer);
// The buffer's time; false when it has none.
bool source_time_get(const AL_TBuffer* buffer, int64_t* time);
// Gives `to` the time of `from`, or none when `from` has none.
void source_time_copy(const AL_TBuffer* from, AL_TBuffer* to);
