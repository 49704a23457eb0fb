/*
 * Turns the command-line words into a LogicPeerOptions in one pass from left to right, checking
 * each value as it is read. The first bad word ends the parse with a reason, and the caller's
 * options change only on success.
 */
#include "platform/logic_peer/peer_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace logic_peer {

bool parse_peer_options(const std::vector<std::string>& args, LogicPeerOptions* options,
                        std::string* reason) {
    // Filled in place of *options, so a failed parse leaves the caller's values as they were.
    LogicPeerOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that needs a value but stands last matches no branch and ends in the error at
        // the bottom. The value is taken as it is, even if it begins with dashes.
        const bool has_value = i + 1 < args.size();
        if (arg == "--rate" && has_value) {
            char* end = nullptr;
            o.rate = std::strtod(args[++i].c_str(), &end);
            // *end refuses trailing text such as "60x", and isfinite refuses "nan", which would
            // pass both range comparisons. An empty word parses as 0 and fails the lower limit.
            if (!end || *end || !std::isfinite(o.rate) || o.rate < 0.1 || o.rate > 10000) {
                *reason = "--rate takes 0.1 to 10000 pictures per second";
                return false;
            }
        } else if (arg == "--follow-programme") {
            o.follow_programme = true;
        } else if (arg == "--input" && has_value) {
            o.input_file = args[++i];
        } else if (arg == "--input-size" && has_value) {
            char tail = 0;
            // The %c catches trailing text: "640x480" gives 2 conversions, "640x480p" gives 3 and
            // is refused.
            if (std::sscanf(args[++i].c_str(), "%dx%d%c", &o.input_width, &o.input_height, &tail) !=
                    2 ||
                o.input_width < 2 || o.input_height < 2 || o.input_width > 8192 ||
                o.input_height > 8192 || o.input_width % 2 || o.input_height % 2) {
                *reason = "--input-size takes an even WxH up to 8192x8192";
                return false;
            }
        } else if (arg == "--capture" && has_value) {
            int channel = -1, used = 0;
            const std::string& value = args[++i];
            // %n is not counted in the result and is reached only past the '=', so `used` stays 0
            // for "3". For "0=tone.wav" it is 2 and the file name starts there; "0=" has nothing
            // after it and is refused.
            if (std::sscanf(value.c_str(), "%d=%n", &channel, &used) != 1 || used == 0 ||
                channel < 0 || channel > 4 || value.size() <= static_cast<size_t>(used)) {
                *reason = "--capture takes C=FILE.wav with a channel 0 to 4";
                return false;
            }
            // A channel named twice keeps the last file.
            o.captures[channel] = value.substr(static_cast<size_t>(used));
        } else if (arg == "--never-release") {
            o.never_release = true;
        } else if (arg == "--write-two") {
            o.write_two = true;
        } else if (arg == "--write-ffff") {
            o.write_ffff = true;
        } else if (arg == "--register-log" && has_value) {
            o.register_log = args[++i];
        } else if (arg == "--dump-slot" && has_value) {
            const std::string& value = args[++i];
            const size_t eq = value.find('=');
            // The number's text is kept while `end` points into it.
            const std::string number =
                eq == std::string::npos ? std::string() : value.substr(0, eq);
            char* end = nullptr;
            // Base 0 accepts hex, decimal and octal, so 16 names the same slot as 0x10.
            const unsigned long slot =
                eq == std::string::npos ? 0 : std::strtoul(number.c_str(), &end, 0);
            // "=FILE" has an empty number, which parses as 0 and fails the slot test; "0x10="
            // fails for its empty file name.
            if (eq == std::string::npos || !end || *end || (slot != 0x10 && slot != 0x20) ||
                eq + 1 == value.size()) {
                *reason = "--dump-slot takes 0x10=FILE or 0x20=FILE";
                return false;
            }
            o.dump_slots[static_cast<uint32_t>(slot)] = value.substr(eq + 1);
        } else {
            *reason = "unknown option or missing value: " + arg;
            return false;
        }
    }
    *options = o;
    return true;
}

}  // namespace logic_peer
