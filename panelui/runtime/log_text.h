// Console forms of outside text: bounded, control bytes shown as '.', bytes that are no part of
// a UTF-8 character shown as "\xNN" (so the console and its logs stay UTF-8), and every URL's
// stream key masked as "****". Any thread.
#pragma once

#include <cstddef>
#include <string>

// At most `limit` bytes of `bytes` (a longer text ends with "..."), keys of URLs masked.
std::string log_text(const char* bytes, size_t length, size_t limit = 512);
