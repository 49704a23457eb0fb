/*
 * Holds one atomic language index that threads may set and read.
 */
#include "panelui/runtime/lang.h"

#include <atomic>

namespace {
std::atomic<int> g_lang{0};
}

void lang_set(int lang) {
    g_lang = lang;
}
int lang_get() {
    return g_lang;
}
