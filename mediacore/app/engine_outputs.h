// The engine's outputs, in the order every access unit and AAC frame reaches them.
#pragma once

#include <vector>

#include "mediacore/outputs/h264/output_descriptor.h"

// record, rtmp, ndi_hx, ndi_tx, rtsp.
const std::vector<const OutputDescriptor*>& engine_outputs();
// Installs them in the output registry; before the audio capture and the encoder start.
void engine_outputs_install();
