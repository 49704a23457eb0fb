// File steps of the image library, done with system calls and programs run with their arguments,
// never through a shell (the USB disk's mount path and folder names never reach a command line).
// Main thread.
#pragma once

#include <cstdint>
#include <string>

// Files above kPictureMaxBytes (picture_check.h) are neither copied nor compared. Only regular
// files are read: a link, FIFO or device on the disk is refused like a missing file.
#include "panelui/mixer/picture_check.h"

// True when both files can be read, have the same size and "cmp -s" finds the same bytes (run
// through the command runner, with the paths as arguments and no shell). Prints what failed.
bool compareFiles(const std::string& first, const std::string& second);
// Copies `from` to the file `to` through a temporary file in the same folder that is renamed into
// place, so a pulled disk never leaves a half-written picture; false (target untouched) on failure.
bool file_copy_replace(const std::string& from, const std::string& to);
