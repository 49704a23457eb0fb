// The installed list of the engine's outputs. The list is immutable once installed: the
// hand-outs walk it without a lock, in its order, and each output sees the units and frames of
// the streams it takes whose gate is open at that moment.
//
// Install and clear only while nothing is handed out (at start-up before the encoder and the
// audio capture start; tests between runs): a walk in progress would read a freed list.
#pragma once

#include <vector>

#include "mediacore/outputs/h264/output_descriptor.h"

struct OutputInstance {
    const OutputDescriptor* descriptor;
    void* context;
};

struct OutputReport {
    const char* name;
    OutputStatus status;
};

// Opens each output in order and installs the list; a list installed before is closed first.
void output_registry_install(const std::vector<const OutputDescriptor*>& outputs);
// Closes and removes every output: units and frames then go nowhere.
void output_registry_clear();

void output_registry_write_video(const OutputUnit& unit);
void output_registry_write_audio(const OutputAudio& frame);

// The installed outputs, in order.
std::vector<OutputInstance> output_registry_outputs();
// Every installed output's status, in order.
std::vector<OutputReport> output_registry_status();
