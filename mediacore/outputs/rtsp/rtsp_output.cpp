#include "mediacore/outputs/rtsp/rtsp_output.h"

#include "mediacore/outputs/rtsp/rtsp_server.h"

namespace {

void write_video(void*, const OutputUnit& unit) {
    rtsp_push_main_video(unit.data, unit.size, unit.width, unit.height);
}
void write_audio(void*, const OutputAudio& frame) {
    rtsp_push_audio(frame.data, frame.size);
}
OutputStatus status(void*) {
    return {rtsp_server_is_running() != 0};
}

}  // namespace

const OutputDescriptor kRtspOutput = {
    "rtsp", OutputTakes::Programme, nullptr, nullptr, write_video, write_audio, nullptr, status,
};
