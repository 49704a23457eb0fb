// The two NDI outputs of the programme: "ndi_hx", the gated hand-over to the NDI device harness
// (open while `ndi_tx_enabled`), and "ndi_tx", the NDI|HX sender (open while `ndi_tx_status`).
#pragma once

#include "mediacore/outputs/h264/output_descriptor.h"

extern const OutputDescriptor kNdiHxOutput;
extern const OutputDescriptor kNdiTxOutput;
