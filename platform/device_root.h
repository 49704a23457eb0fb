// Whether the device root is this machine's own "/", and the start-up check that keeps a program
// off a PC's own files (see host_paths.h: being the device is declared by the device's build).
#pragma once

#include <string>

namespace host {

// True in the device's build (the CMake option APPLIANCE_DEVICE), whatever the device root.
bool device_build();
// True when the device root is this machine's own "/" (unset, empty, "/" or a path that resolves
// to it): on the device, or a PC without a root of its own.
bool root_is_host();
// Off the device without a device root of its own: the device paths would be the PC's own. The
// programs and tools refuse to start then; the seams (commands, clock, /dev/mem, device folders,
// the story) change nothing.
bool root_missing();
// True when `folder` is this machine's own "/" ("//", "/.", "/tmp/.." and a link to "/" too).
bool folder_is_host_root(const std::string& folder);

// The start-up check of a program or tool that uses the device's files: true when it may go on;
// off the device without a device root, false after one line on standard error naming
// PEMO_DEVICE_ROOT and scripts/run.sh. The caller then ends with exit status 2.
bool device_root_usable(const char* program);
// The same for a device root given on a tool's command line: off the device "/" is refused.
bool device_root_usable(const char* program, const std::string& folder);

}  // namespace host
