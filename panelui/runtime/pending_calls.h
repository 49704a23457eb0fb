// The trace of calls into stand-ins of modules that are not built yet: each call that has no
// effect of its own is noted as one line, oldest first, so that a caller's order of calls can be
// read back. At least the latest kPendingCallsKept lines are kept and never more than twice that,
// so a program that runs for weeks on stand-ins does not grow. Main thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t kPendingCallsKept = 256;

// Notes one line: `format` with up to three integers.
void pending_note(const char* format, int a = 0, int b = 0, int c = 0);
// The kept lines, oldest first.
const std::vector<std::string>& pending_calls();
void pending_calls_clear();
