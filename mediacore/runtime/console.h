// Plain console lines of the engine (those not written through the Logger).
#pragma once

// printf to standard output, flushed at once so that lines of a killed engine are not lost.
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
