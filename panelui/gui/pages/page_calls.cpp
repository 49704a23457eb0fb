/*
 * Keeps a bounded log of page calls as text lines that can be read back and cleared, dropping the
 * oldest line when full.
 */
#include <cstdio>
#include <mutex>

#include "panelui/gui/pages/pages.h"

namespace {

std::vector<std::string> g_page_calls;

}  // namespace

const std::vector<std::string>& page_calls() {
    return g_page_calls;
}

void page_calls_clear() {
    g_page_calls.clear();
}

void page_calls_note(const char* name, int a, int b) {
    if (g_page_calls.size() >= kPageCallsKept) g_page_calls.erase(g_page_calls.begin());
    char line[96];
    // A negative a leaves out both numbers; a = 3 with b = -1 logs the name and 3.
    if (a < 0)
        std::snprintf(line, sizeof line, "%s", name);
    else if (b < 0)
        std::snprintf(line, sizeof line, "%s %d", name, a);
    else
        std::snprintf(line, sizeof line, "%s %d %d", name, a, b);
    g_page_calls.emplace_back(line);
}

void page_calls_reset() {
    page_calls_clear();
    std::lock_guard<std::mutex> lock(gui_mutex());
    encoder_pending_clear();
}
