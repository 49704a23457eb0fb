// The command line of the uvc_probe tool: "[--capture SECONDS] N".
#pragma once

#include <string>
#include <vector>

struct UvcProbeOptions {
    int device = -1;          // N of /dev/videoN, 0-127
    int capture_seconds = 0;  // 0: probe only; else 1-3600
};

// args[0] is the program. False with the reason for anything else.
bool ParseUvcProbeOptions(const std::vector<std::string>& args, UvcProbeOptions* out,
                          std::string* reason);
