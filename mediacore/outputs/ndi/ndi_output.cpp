/*
 * Adapts the two NDI paths to the common output descriptor. For the first, open returns the
 * module's queues, and the video and audio functions cast their context pointer back to them. The
 * second has no open function and ignores the context, because its sender state is module-wide. In
 * both, gate and status read the same flag.
 */
#include "mediacore/outputs/ndi/ndi_output.h"

#include "mediacore/outputs/ndi/ndi_hx_gated_queues.h"
#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"

namespace {

void* hx_open() {
    return &ndi_hx_queues();
}
bool hx_gate(void*) {
    return ndi_tx_enabled() != 0;
}
void hx_video(void* queues, const OutputUnit& unit) {
    ndi_hx_encode_video(*static_cast<NdiHxQueues*>(queues), unit.data, unit.size, unit.width,
                        unit.height);
}
void hx_audio(void* queues, const OutputAudio& frame) {
    ndi_hx_encode_audio(*static_cast<NdiHxQueues*>(queues), frame.data, frame.size);
}
OutputStatus hx_status(void*) {
    return {ndi_tx_enabled() != 0};
}

bool tx_gate(void*) {
    return ndi_tx_status() != 0;
}
void tx_video(void*, const OutputUnit& unit) {
    // The clock goes along as it is; without one the unit is queued unclocked.
    ndi_tx_push_video_clocked(unit.data, static_cast<uint32_t>(unit.size), unit.width, unit.height,
                              unit.clock);
}
void tx_audio(void*, const OutputAudio& frame) {
    ndi_tx_push_audio(frame.data, frame.size);
}
OutputStatus tx_status(void*) {
    return {ndi_tx_status() != 0};
}

}  // namespace

const OutputDescriptor kNdiHxOutput = {
    "ndi_hx", OutputTakes::Programme, hx_open, hx_gate, hx_video, hx_audio, nullptr, hx_status,
};
const OutputDescriptor kNdiTxOutput = {
    "ndi_tx", OutputTakes::Programme, nullptr, tx_gate, tx_video, tx_audio, nullptr, tx_status,
};
