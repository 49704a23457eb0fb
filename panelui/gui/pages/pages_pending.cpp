/*
 * Keeps a bounded in-memory trace of page operations as text lines. Notes and steps both go
 * through page_call, which formats and appends, and page_calls hands back the live list rather
 * than a copy.
 */
#include "panelui/gui/pages/pages_pending.h"

#include <cstdio>
#include "panelui/gui/screens/screen_set.h"

#include "panelui/engine/board_status.h"
#include "panelui/mixer/board_status_link.h"
#include "panelui/runtime/pending_calls.h"

namespace {
}  // namespace

void pages_pending_reset() {
    page_calls_clear();
    page_pending_answers() = PagePendingAnswers{};
    std::lock_guard<std::mutex> lock(gui_mutex());
    lv_keyEvent = PendingEncoderEvent{};
}

namespace {

std::vector<std::string> g_page_calls;
PagePendingAnswers g_answers;

void page_call(const char* name, int a = -1, int b = -1) {
    // With 256 lines kept, the oldest goes before the append, so the count stays at 256.
    if (g_page_calls.size() >= kPageCallsKept) g_page_calls.erase(g_page_calls.begin());
    char line[96];
    // A negative a drops b too: ("x", -1, 5) is kept as just "x".
    if (a < 0)
        std::snprintf(line, sizeof line, "%s", name);
    else if (b < 0)
        std::snprintf(line, sizeof line, "%s %d", name, a);
    else
        std::snprintf(line, sizeof line, "%s %d %d", name, a, b);
    g_page_calls.emplace_back(line);
}

}  // namespace

const std::vector<std::string>& page_calls() {
    return g_page_calls;
}
void page_calls_clear() {
    g_page_calls.clear();
}
void page_calls_note(const char* name, int a, int b) {
    page_call(name, a, b);
}
PagePendingAnswers& page_pending_answers() {
    return g_answers;
}


void page_step(const char* name, int index) {
    page_call(name, index);
}


