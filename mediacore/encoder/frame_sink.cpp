/*
 * Forwards a buffer to the listed sinks in order, skipping empty entries.
 */
#include "mediacore/encoder/frame_sink.h"

void MultiSink::ProcessFrame(AL_TBuffer* buffer) {
    for (const auto& sink : sinks)
        if (sink) sink->ProcessFrame(buffer);
}
