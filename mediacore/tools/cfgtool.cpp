// Tries the encoder settings language: reads a settings file (strictly or permissively) and
// prints the resulting settings, or prints the help as text or JSON.
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "mediacore/encoder/config/cfg_file.h"
#include "mediacore/encoder/config/cfg_help.h"
#include "mediacore/encoder/config/cfg_parser.h"
#include "mediacore/encoder/config/cfg_scaling_list.h"

namespace {

// The caller picks the stream: standard output when help was asked for, which ends with status 0,
// and standard error for a bad command line, which ends with 2.
void usage(std::ostream& out) {
    out << "usage: cfgtool [options]\n"
           "  --cfg FILE             read FILE strictly (the first error stops)\n"
           "  --cfg-permissive FILE  read FILE, printing errors and going on\n"
           "  --set TEXT             parse TEXT too, e.g. --set \"[INPUT]Width=512\"\n"
           "  --dump                 print the resulting settings (default with a file)\n"
           "  --check                also run the codec settings check\n"
           "  --help-cfg             print the help of every key\n"
           "  --help-json            print the help of every key as JSON\n";
}

}  // namespace

// Options act from left to right, as they are read, on one shared cfg and parser state; the
// scaling list, the dump and the check wait until the whole line is read. Status 2 means an
// unknown option or nothing to do, 1 an exception or settings that fail the check.
int main(int argc, char** argv) {
    ConfigFile cfg;
    CfgParser state;
    SetEncoderConfigDefaults(cfg);
    bool dump = false;
    bool check = false;
    bool did_something = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Takes the word behind the option and moves i past it, so the loop does not read it
            // as an option. The word is not examined: "--cfg --dump" reads a file named "--dump".
            // A missing word throws and so ends with status 1, not 2.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::runtime_error("Unexpected end of command line, use -h to get help");
                return argv[++i];
            };
            if (arg == "--cfg" || arg == "-cfg") {
                cfg.strict_mode = 1;
                cfg_parse_file(state, value(), cfg, std::cout, false);
                dump = did_something = true;
            } else if (arg == "--cfg-permissive" || arg == "-cfg-permissive") {
                cfg_parse_file(state, value(), cfg, std::cout, false);
                dump = did_something = true;
            } else if (arg == "--set") {
                cfg_parse_text(state, value(), cfg, std::cout, false);
                dump = did_something = true;
            } else if (arg == "--dump") {
                dump = did_something = true;
            } else if (arg == "--check") {
                // Leaves did_something alone, so --check by itself ends with the usage and status
                // 2.
                check = true;
            } else if (arg == "--help-cfg") {
                cfg_print_help(state, cfg);
                did_something = true;
            } else if (arg == "--help-json") {
                cfg_print_help_json(state, cfg);
                did_something = true;
            } else if (arg == "-h" || arg == "--help") {
                usage(std::cout);
                return 0;
            } else {
                usage(std::cerr);
                return 2;
            }
        }
        if (!did_something) {
            usage(std::cerr);
            return 2;
        }
        // Runs behind the loop so that it works on the settings all options left. Its messages are
        // gathered and go to standard error, apart from the dump.
        std::ostringstream scaling_messages;
        apply_scaling_list_file(state, cfg, scaling_messages);
        std::cerr << scaling_messages.str();
        if (dump) cfg_print_settings(state, cfg);
        if (check) {
            // Comes after the dump, so settings that fail are still printed when both were asked
            // for.
            const int errors = AL_Settings_CheckValidity(&cfg.settings, &cfg.settings.chan, stderr);
            if (errors) {
                std::cerr << "Found: " << errors << " errors(s). Invalid settings\n";
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
