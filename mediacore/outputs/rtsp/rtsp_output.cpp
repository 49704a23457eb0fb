/*
 * Ties the engine's output hooks to the RTSP server: open_rtsp hands out the process-wide
 * RtspQueues as an opaque context, the write hooks cast it back and queue the data, and status
 * reports whether the server runs.
 */
#include "mediacore/outputs/rtsp/rtsp_output.h"

#include "mediacore/outputs/rtsp/rtsp_server.h"

namespace {

void* open_rtsp() {
    return &rtsp_queues();
}
void write_video(void* queues, const OutputUnit& unit) {
    rtsp_push_main_video(*static_cast<RtspQueues*>(queues), unit.data, unit.size, unit.width,
                         unit.height);
}
void write_audio(void* queues, const OutputAudio& frame) {
    rtsp_push_audio(*static_cast<RtspQueues*>(queues), frame.data, frame.size);
}
OutputStatus status(void*) {
    return {rtsp_server_is_running() != 0};
}

}  // namespace

const OutputDescriptor kRtspOutput = {
    "rtsp", OutputTakes::Programme, open_rtsp, nullptr, write_video, write_audio, nullptr, status,
};
