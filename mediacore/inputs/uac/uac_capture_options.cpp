#include "mediacore/inputs/uac/uac_capture_options.h"

#include <cerrno>
#include <cstdlib>

namespace {

bool bounded(const std::string& text, int low, int high, int* out) {
    if (text.empty() || text.size() > 12) return false;
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    *out = int(value);
    return true;
}

}  // namespace

bool ParseUacCaptureOptions(const std::vector<std::string>& args, UacCaptureOptions* out,
                            std::string* reason) {
    UacCaptureOptions o;
    bool have_card = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--seconds") {
            if (i + 1 >= args.size() || !bounded(args[++i], 1, 3600, &o.seconds)) {
                *reason = "--seconds needs a number from 1 to 3600";
                return false;
            }
        } else if (!have_card && bounded(args[i], 0, 7, &o.card)) {
            have_card = true;
        } else {
            *reason = "unexpected '" + args[i] + "'";
            return false;
        }
    }
    if (!have_card) {
        *reason = "usage: uac_capture [--seconds S] CARD  (card 0-7)";
        return false;
    }
    *out = o;
    return true;
}
