// The RTMP push as one of the engine's outputs: the programme's units and frames go to the
// pusher's queues (kept while no server is connected, as the pusher decides).
#pragma once

#include "mediacore/outputs/h264/output_descriptor.h"

extern const OutputDescriptor kRtmpOutput;
