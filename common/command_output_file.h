// A shell pipeline's standard output put into a file the way a save writes one. A shell's ">"
// opens the name itself: it writes through a link planted there and waits for good on a FIFO.
// Here the output comes through a pipe and replaces the file whole (atomic_write), so whatever
// stood at the name is replaced, never written through or waited on. Any thread.
#pragma once

#include <string>

#include "platform/command_runner.h"

// Runs `pipeline` through the command runner and replaces the file at `path` (already resolved
// below the device root) with its output. Off the device a command only recorded (Record) is not
// run and leaves the file as it stands, for a test or a person to fill. False when the command
// could not be started or the file not written (`error` then holds the errno, when given).
bool command_output_to_file(const std::string& pipeline, const std::string& path,
                            host::Sandbox policy = host::Sandbox::Record, int* error = nullptr);
