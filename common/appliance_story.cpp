#include "common/appliance_story.h"

#include <cstdio>
#include <ctime>
#include <list>
#include <mutex>
#include <utility>

#include "common/time_util.h"
#include "platform/bounded_file.h"
#include "platform/host_paths.h"
#include "platform/repeat_limit.h"

namespace {

constexpr size_t kStoryHalfLimit = 256 * 1024;

std::mutex g_lock;
std::string g_program = "appliance";

// The refusals seen lately, newest first, each with its own limit; the oldest gives way.
constexpr size_t kRefusalsKept = 64;
std::mutex g_refusals_lock;
std::list<std::pair<std::string, RepeatLimit>> g_refusals;

// The refusal's limit, made or moved to the front.
RepeatLimit& refusal_limit(const std::string& text) {
    for (auto it = g_refusals.begin(); it != g_refusals.end(); ++it)
        if (it->first == text) {
            g_refusals.splice(g_refusals.begin(), g_refusals, it);
            return g_refusals.front().second;
        }
    if (g_refusals.size() == kRefusalsKept) g_refusals.pop_back();
    g_refusals.emplace_front(text, RepeatLimit(kStoryRefusalPeriodMs));
    return g_refusals.front().second;
}

}  // namespace

void story_program_set(const std::string& program) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_program = program;
}

std::string story_path() {
    return host::device_path("/tmp/appliance.log");
}

void story_note(const std::string& text) {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    std::lock_guard<std::mutex> hold(g_lock);
    const std::string line = std::string(stamp) + " " + g_program + ": " + text + "\n";
    bounded_append(story_path(), line, kStoryHalfLimit);
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

bool story_refusal_at(const std::string& text, uint64_t now) {
    uint64_t count = 0;
    {
        std::lock_guard<std::mutex> hold(g_refusals_lock);
        if (!refusal_limit(text).note(now, &count)) return false;
    }
    story_note(text + repeat_suffix(count, "times"));
    return true;
}

void story_refusal(const std::string& text) {
    story_refusal_at(text, now_ms());
}

void story_limited(const std::string& text) {
    story_refusal_at(text, now_ms());
}
