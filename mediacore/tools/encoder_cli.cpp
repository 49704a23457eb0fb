// Tries the encoder channel's set-up: writes a channel's settings file as the engine does, or
// parses a channel's command line and prints what the channel would encode with.
//
//   encoder_cli write-settings VID W H FPS KBPS   writes /tmp/encode_VID.cfg below the device root
//   encoder_cli parse WORDS...                     e.g. parse -cfg /tmp/encode_0.cfg --chID 0
//   --videoID 0
//   encoder_cli run WORDS...                       runs the encoder application on those words
//   as the channel's thread does (the logic peer must run; give --max-picture N to end it)
//
// Errors go to standard error with status 1. "--help", "--help-json" and "--version" (alone or
// behind "parse") print and end with status 0.
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mediacore/encoder/channel_gate.h"
#include "mediacore/encoder/config/cfg_values.h"
#include "mediacore/encoder/encoder_app.h"
#include "mediacore/encoder/encoder_command_line.h"
#include "mediacore/encoder/vcu_config.h"
#include "mediacore/runtime/logger.h"
#include "platform/device_root.h"
#include "platform/host_paths.h"

namespace {

void usage() {
    std::cerr << "usage: encoder_cli write-settings VID W H FPS KBPS\n"
                 "       encoder_cli parse WORDS...   (parse --help lists the options)\n"
                 "       encoder_cli run WORDS...\n";
}

int number(const std::string& word) {
    size_t used = 0;
    const long value = std::stol(word, &used, 10);
    if (used != word.size() || value < -2147483648L || value > 2147483647L)
        throw std::invalid_argument(word);
    return static_cast<int>(value);
}

int write_settings(int argc, char** argv) {
    if (argc != 7) {
        usage();
        return 1;
    }
    int v[5];
    for (int i = 0; i < 5; ++i) {
        try {
            v[i] = number(argv[i + 2]);
        } catch (const std::exception&) {
            std::cerr << "encoder_cli: not a number: '" << argv[i + 2] << "'\n";
            return 1;
        }
    }
    if (v[0] < 0 || v[0] > 6) {
        std::cerr << "encoder_cli: video id must be 0 to 6\n";
        return 1;
    }
    logger_instance().set_path(host::device_path("/tmp/vaskolt.log"));
    if (!vcu_config_data_init(v[0], v[1], v[2], v[3], v[4])) {
        std::cerr << "encoder_cli: cannot write " << vcu_config_file_name(v[0]) << "\n";
        return 1;
    }
    std::cout << vcu_config_file_name(v[0]) << "\n";
    return 0;
}

// Parses argv[first..] as a channel's words.
int parse(int argc, char** argv, int first) {
    std::vector<const char*> words{"encoder_cli"};
    for (int i = first; i < argc; ++i)
        words.push_back(argv[i]);
    ConfigFile cfg;
    SetEncoderConfigDefaults(cfg);
    CfgParser parser;
    try {
        if (ParseCommandLine(static_cast<int>(words.size()), words.data(), cfg, parser) ==
            CommandLineOutcome::kPrinted)
            return 0;
        CompleteEncoderConfig(cfg);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    const AL_TEncChanParam& chan = cfg.settings.chan;
    std::cout << "chID: " << cfg.chID << "\n"
              << "videoID: " << cfg.videoID << "\n"
              << "size: " << chan.width << "x" << chan.height << "\n"
              << "frame rate: " << chan.rc.frame_rate * 1000.0 / chan.rc.clock_ratio << " (input "
              << cfg.input_frame_rate << ")\n"
              << "bit rate: " << chan.rc.target_bit_rate << " bit/s, max " << chan.rc.max_bit_rate
              << " bit/s\n"
              << "devices:";
    for (const std::string& device : cfg.devices)
        std::cout << " " << device;
    std::cout << "\n"
              << "MaxPicture: " << cfg.max_picture << "\n";
    return 0;
}

// Runs the encoder application on argv[2..] with the channel's encoding allowed, as the channel's
// thread does; its result.
int run(int argc, char** argv) {
    std::vector<const char*> words{""};
    int chID = 0;
    for (int i = 2; i < argc; ++i) {
        words.push_back(argv[i]);
        if (std::string(argv[i]) == "--chID" && i + 1 < argc) {
            try {
                chID = number(argv[i + 1]);
            } catch (const std::exception&) {
                chID = -1;
            }
        }
    }
    if (chID < 0 || chID > 3) {
        std::cerr << "encoder_cli: --chID must be 0 to 3\n";
        return 1;
    }
    logger_instance().set_path(host::device_path("/tmp/vaskolt.log"));
    AllowEncodeEnable(chID, true);
    return EncoderAppMain(static_cast<int>(words.size()), words.data());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    // The commands read and write the device's settings files: off the device only below a
    // device root of its own.
    const bool uses_files = command == "write-settings" || command == "parse" || command == "run";
    if (uses_files && !host::device_root_usable("encoder_cli")) return 2;
    if (command == "write-settings") return write_settings(argc, argv);
    if (command == "parse") return parse(argc, argv, 2);
    if (command == "run") return run(argc, argv);
    if (command == "--help" || command == "-h") {
        std::cout << "usage: encoder_cli write-settings VID W H FPS KBPS\n"
                     "       encoder_cli parse WORDS...\n\n";
        return parse(argc, argv, 1);
    }
    if (command == "--help-json" || command == "--version") return parse(argc, argv, 1);
    usage();
    return 1;
}
