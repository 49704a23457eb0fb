/*
 * Keeps a permission per channel and changes it together with the channel's enable byte under one
 * mutex. Permissions start out false, so a raise before the first permit is refused.
 */
#include "mediacore/encoder/channel_gate.h"

#include <mutex>

#include "mediacore/encoder/picture_handover.h"

namespace {
std::mutex g_gate_mutex;
bool g_allowed[4] = {};
}  // namespace

void AllowEncodeEnable(int chID, bool allowed) {
    if (chID < 0 || chID >= 4) return;
    std::lock_guard<std::mutex> lock(g_gate_mutex);
    g_allowed[chID] = allowed;
    if (!allowed) encode_enable[chID] = 0;
}

bool RaiseEncodeEnable(int chID) {
    if (chID < 0 || chID >= 4) return false;
    std::lock_guard<std::mutex> lock(g_gate_mutex);
    if (!g_allowed[chID]) return false;
    encode_enable[chID] = 1;
    return true;
}
