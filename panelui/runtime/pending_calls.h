// The trace of calls into stand-ins of modules that are not built yet: each call that has no
// effect of its own is noted as one line, oldest first, so that a caller's order of calls can be
// read back. Main thread.
#pragma once

#include <string>
#include <vector>

// Notes one line: `format` with up to three integers.
void pending_note(const char* format, int a = 0, int b = 0, int c = 0);
const std::vector<std::string>& pending_calls();
void pending_calls_clear();
