/*
 * Adapts the pusher's free functions to the engine's output table; the context pointer is ignored.
 */
#include "mediacore/outputs/rtmp/rtmp_output.h"

#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"

namespace {

void write_video(void*, const OutputUnit& unit) {
    rtmp_pusher_push_video(unit.data, unit.size, unit.clock);
}
void write_audio(void*, const OutputAudio& frame) {
    rtmp_pusher_push_audio(frame.data, frame.size);
}
OutputStatus status(void*) {
    // One connected slot is enough to report the whole output as connected.
    return {rtmp_pusher_connected_mask() != 0};
}

}  // namespace

const OutputDescriptor kRtmpOutput = {
    "rtmp", OutputTakes::Programme, nullptr, nullptr, write_video, write_audio, nullptr, status,
};
