#include "panelui/runtime/pending_calls.h"

#include <cstdio>

namespace {
std::vector<std::string> g_calls;
}  // namespace

void pending_note(const char* format, int a, int b, int c) {
    char line[96];
    std::snprintf(line, sizeof line, format, a, b, c);
    // Drops the oldest half at once when full, so that a note costs no shifting on average.
    if (g_calls.size() >= 2 * kPendingCallsKept)
        g_calls.erase(g_calls.begin(), g_calls.begin() + static_cast<long>(kPendingCallsKept));
    g_calls.emplace_back(line);
}

const std::vector<std::string>& pending_calls() {
    return g_calls;
}

void pending_calls_clear() {
    g_calls.clear();
    g_calls.shrink_to_fit();
}
