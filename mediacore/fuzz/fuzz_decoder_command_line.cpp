// A decode channel's argument vector (words separated by NUL bytes) through the decoder command
// line with its preallocation text: errors are runtime errors, nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mediacore/decoder/decoder_command_line.h"
#include "platform/vcu/kit_rtos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    std::ostringstream quiet;
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
    std::streambuf* err = std::cerr.rdbuf(quiet.rdbuf());
    g_Verbosity = 0;
    try {
        ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    } catch (const std::runtime_error&) {
    }
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    g_Verbosity = 0;
    return 0;
}
