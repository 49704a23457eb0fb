// Raw frame dumps of a camera's capture, for a person looking at what a camera sends. Nothing in
// the engine calls them.
//
// Paths are device paths: they resolve below the device root (`host::device_path`). A file is
// never written through a link, and only a regular file is written; any other kind is refused
// with a console line naming the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Where `uvc_save_one_frame_raw` appends.
constexpr const char* kUvcFrameDumpPath = "/system/bin/test5.yuv";

// Opens `path` for writing and reading, emptied ("wb+"); null when it cannot be opened.
FILE* uvc_dump_open(const char* path);
// Closes a file of `uvc_dump_open` (null: nothing).
void uvc_dump_close(FILE* file);
// Appends one raw frame to kUvcFrameDumpPath and prints "====dbg save1FrameRawData len:%d\n";
// the bytes written, or -1 when the file cannot be opened or written.
int uvc_save_one_frame_raw(const uint8_t* data, size_t length);
