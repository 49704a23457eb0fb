// Command-line arguments of the benchmarks: --help prints the usage, and a count or a duration
// that is not a whole number is refused with the usage instead of being read as 0.
#pragma once

namespace testing_support {

// True when an argument is "--help" or "-h"; the usage then goes to standard output.
bool bench_help_asked(int argc, char** argv, const char* usage);

// `text` as a whole number of at least `minimum` into `value`; false with the usage on standard
// error for anything else (also a number followed by other characters, or one out of range).
bool bench_number(const char* text, int minimum, int& value, const char* usage);

}  // namespace testing_support
