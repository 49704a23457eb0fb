// The command line of the uac_capture tool: "[--seconds S] CARD".
#pragma once

#include <string>
#include <vector>

struct UacCaptureOptions {
    int card = -1;    // 0-7
    int seconds = 5;  // 1-3600
};

// args[0] is the program. False with the reason for anything else.
bool ParseUacCaptureOptions(const std::vector<std::string>& args, UacCaptureOptions* out,
                            std::string* reason);
