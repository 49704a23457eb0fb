/*
 * Reads the tool's arguments left to right into a local options object and copies it to `out` only
 * when everything parsed, so a refused command line leaves the caller's options untouched.
 */
#include "mediacore/inputs/uvc/uvc_probe_options.h"

#include "mediacore/runtime/helpers.h"

bool ParseUvcProbeOptions(const std::vector<std::string>& args, UvcProbeOptions* out,
                          std::string* reason) {
    UvcProbeOptions o;
    bool have_device = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--capture") {
            // The count is checked first, because `++i` then consumes the value.
            if (i + 1 >= args.size() ||
                !parse_bounded_int(args[++i], 1, 3600, &o.capture_seconds)) {
                *reason = "--capture needs seconds from 1 to 3600";
                return false;
            }
        } else if (!have_device && parse_bounded_int(args[i], 0, 127, &o.device)) {
            have_device = true;
        } else {
            *reason = "unexpected '" + args[i] + "'";
            return false;
        }
    }
    if (!have_device) {
        *reason = "usage: uvc_probe [--capture SECONDS] N  (N of /dev/videoN, 0-127)";
        return false;
    }
    *out = o;
    return true;
}
