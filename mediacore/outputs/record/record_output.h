// The recorder as one of the engine's outputs: every video id and capture channel goes to the
// recorder of its channel (which drops it unless that channel records).
#pragma once

#include "mediacore/outputs/h264/output_descriptor.h"

extern const OutputDescriptor kRecordOutput;
