// The encoder settings language on arbitrary text: the first byte chooses strict or permissive
// reading; then the codec settings check runs on whatever was read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#include "mediacore/encoder/config/cfg_parser.h"
#include "mediacore/encoder/config/config_file.h"
#include "platform/vcu/enc_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* const devnull = std::fopen("/dev/null", "w");
    static const bool quiet = [] {
        std::cerr.setstate(std::ios::failbit);  // permissive errors go to stderr
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    ConfigFile cfg;
    SetEncoderConfigDefaults(cfg);
    cfg.strict_mode = data[0] & 1;
    CfgParser state;
    std::ostringstream out;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        cfg_parse_text(state, text, cfg, out, false);
    } catch (const std::exception&) {
        return 0;  // a strict read stops at its first error
    }
    AL_Settings_CheckValidity(&cfg.settings, &cfg.settings.chan, devnull);
    return 0;
}
