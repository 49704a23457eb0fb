#include "common/appliance_story.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/bounded_file.h"
#include "platform/host_paths.h"

namespace {

constexpr size_t kStoryHalfLimit = 256 * 1024;

std::mutex g_lock;
std::string g_program = "appliance";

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
