/*
 * Looks for a help request among a benchmark's arguments, and parses bounded whole numbers,
 * writing the caller's variable only on success.
 */
#include "platform/testing/bench_args.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testing_support {

bool bench_help_asked(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s\n", usage);
            return true;
        }
    }
    return false;
}

bool bench_number(const char* text, int minimum, int& value, const char* usage) {
    char* end = nullptr;
    // strtol reports overflow only through errno, hence the reset. "12x" fails because end stops
    // at 'x', and "" because end never moves.
    errno = 0;
    const long number = text ? std::strtol(text, &end, 10) : 0;
    if (!text || end == text || *end != '\0' || errno == ERANGE || number < minimum ||
        number > INT_MAX) {
        std::fprintf(stderr, "not a whole number of at least %d: '%s'\n%s\n", minimum,
                     text ? text : "", usage);
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

}  // namespace testing_support
