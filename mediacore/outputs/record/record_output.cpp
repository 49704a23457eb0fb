/*
 * Plugs the recorder into the engine's table of outputs. Opening hands out the one shared recorder
 * as an untyped context, and the write and status callbacks cast it back, so they need exactly
 * that pointer.
 */
#include "mediacore/outputs/record/record_output.h"

#include "mediacore/outputs/record/recorder.h"

namespace {

void* open_record() {
    return &recorder::instance();
}
void write_video(void* context, const OutputUnit& unit) {
    static_cast<recorder*>(context)->push_video(unit.video_id, unit.data, unit.size, unit.clock);
}
void write_audio(void* context, const OutputAudio& frame) {
    static_cast<recorder*>(context)->push_audio(frame.channel, frame.data, frame.size);
}
OutputStatus status(void* context) {
    return {static_cast<recorder*>(context)->recording()};
}

}  // namespace

const OutputDescriptor kRecordOutput = {
    "record", OutputTakes::Every, open_record, nullptr, write_video, write_audio, nullptr, status,
};
