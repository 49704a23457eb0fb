#include "panelui/runtime/pending_calls.h"

#include <cstdio>

namespace {
std::vector<std::string> g_calls;
}  // namespace

void pending_note(const char* format, int a, int b, int c) {
    char line[96];
    std::snprintf(line, sizeof line, format, a, b, c);
    g_calls.emplace_back(line);
}

const std::vector<std::string>& pending_calls() {
    return g_calls;
}

void pending_calls_clear() {
    g_calls.clear();
}
