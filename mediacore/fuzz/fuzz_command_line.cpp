// Argument vectors (words separated by NUL bytes) through a parser with every kind of option:
// errors are runtime errors, nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "mediacore/encoder/command_line_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"app"};
    std::string word;
    // The bytes of "--u8", a NUL and "5" become the words "app", "--u8" and "5"; two NULs in a row
    // give an empty word.
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    // The last word has no NUL after it, so it is added here, even when empty: empty input gives
    // "app" and "".
    words.push_back(word);
    std::vector<const char*> argv;
    // These pointers reach into the strings of words, which must stay unchanged until parsing is
    // over.
    for (const std::string& w : words)
        argv.push_back(w.c_str());

    uint8_t u8 = 0;
    unsigned long u64 = 0;
    int n = 0;
    bool flag = false;
    std::string text;
    CommandLineParser parser([](std::string) {});
    parser.addInt("--u8,-u", &u8, "");
    parser.addInt("--u64", &u64, "");
    parser.addString("--text", &text, "");
    parser.addFlag("--flag", &flag, "", true);
    parser.setCustom_<int>(
        "--len", &n, [](std::string w) { return static_cast<int>(w.size()); }, "", "len");
    // Both operands call popInt on the same parser in an unspecified order, which does not alter
    // the sum: 3 and 4 give 7 either way.
    parser.addCustom(
        "--two", [&](std::string) { n = parser.popInt() + parser.popInt(); }, "", "");
    parser.startDeprecatedSection();
    parser.addFlag("--old", &flag, "", false);
    parser.addInt("pos", &n, "");
    try {
        parser.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const std::runtime_error&) {
    }
    return 0;
}
