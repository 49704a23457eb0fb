/*
 * Parses a flat list of option and value pairs into PatternEncodeOptions. Values go into a local
 * copy that starts from the struct's defaults and is handed over after the whole list and the
 * required output name have passed, so a failed call leaves *options untouched and puts a message
 * in *reason. A repeated option takes the last value.
 */
#include "mediacore/encoder/kit_encode_options.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool number(const std::string& text, int lo, int hi, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // *end catches trailing text such as "30x". A number too large for long is clamped by strtol
    // and then fails the range test.
    if (text.empty() || !end || *end || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

bool ParseKitEncodeOptions(const std::vector<std::string>& args, PatternEncodeOptions* options,
                           std::string* reason) {
    PatternEncodeOptions o;
    int bitrate = static_cast<int>(o.bit_rate_kbps);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i + 1 >= args.size()) {
            *reason = "missing value for " + arg;
            return false;
        }
        const std::string& value = args[++i];
        bool ok = true;
        if (arg == "--codec") {
            ok = value == "avc" || value == "hevc";
            o.hevc = value == "hevc";
        } else if (arg == "--size") {
            char tail = 0;
            // The extra %c catches trailing text: "640x480" converts two items, "640x480p"
            // converts three and is refused.
            ok = std::sscanf(value.c_str(), "%dx%d%c", &o.width, &o.height, &tail) == 2 &&
                 o.width >= 64 && o.height >= 64 && o.width <= 8192 && o.height <= 8192;
        } else if (arg == "--fps") {
            ok = number(value, 1, 240, &o.fps);
        } else if (arg == "--frames") {
            ok = number(value, 1, 100000, &o.frames);
        } else if (arg == "--gop") {
            ok = number(value, 1, 1000, &o.gop);
        } else if (arg == "--bitrate") {
            ok = number(value, 1, 100000, &bitrate);
        } else if (arg == "-o") {
            ok = !value.empty();
            o.output = value;
        } else {
            *reason = "unknown option " + arg;
            return false;
        }
        if (!ok) {
            *reason = "bad value for " + arg + ": " + value;
            return false;
        }
    }
    if (o.output.empty()) {
        *reason = "no output file (-o FILE)";
        return false;
    }
    o.bit_rate_kbps = static_cast<uint32_t>(bitrate);
    *options = o;
    return true;
}
