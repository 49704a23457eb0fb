// The RTSP server's main stream as one of the engine's outputs: the programme's units and frames
// go to its queues while the server runs.
#pragma once

#include "mediacore/outputs/h264/output_descriptor.h"

extern const OutputDescriptor kRtspOutput;
