// The program's build date and time as "%Y-%m-%d %H:%M:%S".
#pragma once

#include <cstddef>

// The static text; every call fills it again.
const char* build_time_text();

// Turns a compiler date ("Mar  6 2026") and time ("09:05:07") into "2026-03-06 09:05:07" in
// `out` (at most size - 1 characters); the joined text stays when it does not parse.
void build_time_format(const char* date, const char* time, char* out, size_t size);
