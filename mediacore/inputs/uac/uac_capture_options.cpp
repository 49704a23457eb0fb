/*
 * Reads a card number and an optional duration from the command line, in either order. The result
 * is built in a local copy, so a failed parse sets only the reason and leaves the caller's options
 * untouched.
 */
#include "mediacore/inputs/uac/uac_capture_options.h"

#include "mediacore/runtime/helpers.h"

bool ParseUacCaptureOptions(const std::vector<std::string>& args, UacCaptureOptions* out,
                            std::string* reason) {
    UacCaptureOptions o;
    bool have_card = false;
    // Starts at 1: args[0] is not examined.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--seconds") {
            if (i + 1 >= args.size() || !parse_bounded_int(args[++i], 1, 3600, &o.seconds)) {
                *reason = "--seconds needs a number from 1 to 3600";
                return false;
            }
        } else if (!have_card && parse_bounded_int(args[i], 0, 7, &o.card)) {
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
