// Arbitrary words (separated by zero bytes) as the command lines of uvc_probe and uac_capture:
// parsed options are always in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mediacore/inputs/uac/uac_capture_options.h"
#include "mediacore/inputs/uvc/uvc_probe_options.h"

// Splits the input once and hands the same words to both parsers, aborting when an accepted
// command line breaks a limit or a refused one comes without a reason.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Starts with one empty word, so empty input still gives a word; the bytes a, 0, b give two.
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    std::string reason;
    UvcProbeOptions probe;
    if (ParseUvcProbeOptions(args, &probe, &reason)) {
        if (probe.device < 0 || probe.device > 127 || probe.capture_seconds < 0 ||
            probe.capture_seconds > 3600)
            abort();
    } else if (reason.empty()) {
        abort();
    }
    UacCaptureOptions capture;
    // Emptied so that text left by the first parser cannot count as the second's reason.
    reason.clear();
    if (ParseUacCaptureOptions(args, &capture, &reason)) {
        if (capture.card < 0 || capture.card > 7 || capture.seconds < 1 || capture.seconds > 3600)
            abort();
    } else if (reason.empty()) {
        abort();
    }
    return 0;
}
