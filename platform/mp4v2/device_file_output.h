// The recording file's output for FFmpeg, shared by the MP4 writers (the engine's and the mp4v2
// stand-in's): the file is opened by this program below the device
// root (platform/device_open.h: no link at any folder on the way, nor at the file), never waiting
// for a FIFO's reader, and handed to the muxer as a descriptor.
// A path FFmpeg opened itself would be followed through a link to a folder outside the root.
#pragma once

#include <string>

struct AVIOContext;

// A writable, seekable output on a new (emptied) file at `path`; nullptr with `error` holding
// why: "<path> on its way is a link" and the like for a name that leaves the root, else the
// system's reason.
AVIOContext* record_file_output_open(const std::string& path, std::string* error);

// Writes what is buffered and closes the file: 0, or a negative AVERROR when its last bytes
// could not be written or the file could not be closed. `*output` becomes nullptr.
int record_file_output_close(AVIOContext** output);
