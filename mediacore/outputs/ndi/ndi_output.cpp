#include "mediacore/outputs/ndi/ndi_output.h"

#include "mediacore/outputs/ndi/ndi_hx_gated_queues.h"
#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"

namespace {

bool hx_gate(void*) {
    return ndi_tx_enabled() != 0;
}
void hx_video(void*, const OutputUnit& unit) {
    vaskolt_sdk_ndi_HX_Encode_vedio(unit.data, unit.size, unit.width, unit.height);
}
void hx_audio(void*, const OutputAudio& frame) {
    vaskolt_sdk_ndi_HX_Encode_audio(frame.data, frame.size);
}
OutputStatus hx_status(void*) {
    return {ndi_tx_enabled() != 0};
}

bool tx_gate(void*) {
    return ndi_tx_status() != 0;
}
void tx_video(void*, const OutputUnit& unit) {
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
    "ndi_hx", OutputTakes::Programme, nullptr, hx_gate, hx_video, hx_audio, nullptr, hx_status,
};
const OutputDescriptor kNdiTxOutput = {
    "ndi_tx", OutputTakes::Programme, nullptr, tx_gate, tx_video, tx_audio, nullptr, tx_status,
};
