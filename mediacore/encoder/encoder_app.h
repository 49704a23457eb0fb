// The encoder application, linked into the engine: each encode channel's thread calls
// `EncoderAppMain` with its seven words and gets a return code back (0 a normal end, a kit code
// for a codec failure, 1 for any other failure); nothing is ever thrown to the caller.
//
// A run is a complete life: its configurations, codec device, scheduler thread, sinks and buffers
// are made and released inside the call. What outlives it: the process's one mailbox window, the
// channel's slot state left at 0xFFFF after a one-channel run, and the encode-enable byte.
#pragma once

#include <exception>

#include "mediacore/encoder/codec_device.h"
#include "mediacore/encoder/config/config_file.h"

int EncoderAppMain(int argc, char const* const* argv);

// The driver behind it; returns or throws.
void RunEncoderApp(int argc, char const* const* argv);

// Completes one channel's settings once its words are parsed: the kit's codec defaults, the
// post-processing, the reconstructed-picture option, the source-format check ("Unsupported
// source format."), raster source storage, the banner and `ValidateEncoderConfig`.
void CompleteChannelConfig(ConfigFile& cfg);

// Runs one channel and stores its outcome in `error` (empty: success); never throws.
void ChannelWorker(ConfigFile& cfg, CIpDevice& device, const CIpDeviceParam& param,
                   std::exception_ptr& error, int channel);

// Throws std::runtime_error for an unusable configuration; may correct settings.
void ValidateEncoderConfig(ConfigFile& cfg);

// Whether the configured QP-tables folder holds a QP table file ("QPs.hex", "QP_<n>.hex").
bool FindQpTableFile(const ConfigFile& cfg);
