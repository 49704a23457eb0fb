/*
 * Prints a formatted line by handing its variable arguments on to vprintf.
 */
#include "mediacore/runtime/console.h"

#include <cstdarg>
#include <cstdio>

void console_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}
