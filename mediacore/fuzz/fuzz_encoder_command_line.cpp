// An encode channel's argument vector (words separated by NUL bytes) through the encoder command
// line, the settings language and the completion: errors are runtime errors, nothing else may
// happen. "-cfg /tmp/encode_0.cfg" reads the engine's own settings file below a private root.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mediacore/encoder/encoder_command_line.h"
#include "mediacore/encoder/vcu_config.h"
#include "mediacore/fuzz/fuzz_sandbox.h"
#include "mediacore/runtime/logger.h"
#include "platform/vcu/kit_rtos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        const std::string root = fuzz_device_root();
        logger_instance().set_path(root + "/vaskolt.log");
        vcu_config_data_init(0, 1920, 1080, 60, 8000);
        return true;
    }();
    (void)ready;
    std::vector<std::string> words{""};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());

    // Help texts and warnings are not what is looked at here.
    std::ostringstream quiet;
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
    std::streambuf* err = std::cerr.rdbuf(quiet.rdbuf());
    try {
        std::vector<std::vector<std::string>> lists;
        SplitChannelArgs(lists, static_cast<int>(argv.size()), argv.data());
        ConfigFile cfg;
        SetEncoderConfigDefaults(cfg);
        CfgParser parser;
        if (ParseCommandLine(static_cast<int>(argv.size()), argv.data(), cfg, parser) ==
            CommandLineOutcome::kRun)
            CompleteEncoderConfig(cfg);
    } catch (const std::runtime_error&) {
    }
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    g_Verbosity = 0;
    return 0;
}
