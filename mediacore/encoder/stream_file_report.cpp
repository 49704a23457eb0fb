/*
 * Remembers the current refusal reason under one lock, so a repeated reason is logged once and the
 * first successful open after it logs the resumption once.
 */
#include "mediacore/encoder/stream_file_report.h"

#include <mutex>

#include "common/appliance_story.h"
#include "mediacore/runtime/logger.h"

namespace {

std::mutex g_lock;
std::string g_refusal;

}  // namespace

void stream_file_refused(const std::string& reason) {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_refusal != reason) LOG_I("encoding stopped: %s", reason.c_str());
        g_refusal = reason;
    }
    // Runs for repeated reasons too, and after the lock is released.
    story_limited("encoding stopped: " + reason);
}

void stream_file_opened() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_refusal.empty()) LOG_I("encoding resumed: the stream file opened again");
    g_refusal.clear();
}

std::string stream_file_refusal() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_refusal;
}
