#include "common/appliance_story.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <list>
#include <mutex>
#include <sstream>
#include <utility>

#include "common/story_across_starts.h"
#include "common/time_util.h"
#include "platform/bounded_file.h"
#include "platform/device_open.h"
#include "platform/device_root.h"
#include "platform/host_paths.h"
#include "platform/repeat_limit.h"

namespace {

constexpr size_t kStoryHalfLimit = 256 * 1024;
// Conditions kept across starts (the oldest told gives way) and the most the file is read.
constexpr size_t kRepeatsKept = 32;
constexpr size_t kRepeatsFileMax = 64 * 1024;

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
    // Without a device root of its own the story would be this machine's /tmp: console only.
    if (!host::root_missing()) bounded_append(story_path(), line, kStoryHalfLimit);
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

std::vector<StoryRepeat> story_repeats_parse(const std::string& text) {
    std::vector<StoryRepeat> repeats;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos || second + 1 >= line.size()) continue;
        char* end = nullptr;
        StoryRepeat r;
        r.told_ms = std::strtoull(line.c_str(), &end, 10);
        if (end != line.c_str() + first || first == 0) continue;
        r.held = std::strtoull(line.c_str() + first + 1, &end, 10);
        if (end != line.c_str() + second || second == first + 1) continue;
        r.line = line.substr(second + 1);
        repeats.push_back(std::move(r));
    }
    return repeats;
}

std::string story_repeats_text(const std::vector<StoryRepeat>& repeats) {
    std::string text;
    for (const StoryRepeat& r : repeats)
        text += std::to_string(r.told_ms) + " " + std::to_string(r.held) + " " + r.line + "\n";
    return text;
}

namespace {

std::string story_repeats_path() {
    return host::device_path("/tmp/appliance.repeats");
}

// Counts one occurrence of `line` in the file open at `fd` (locked); true when it is to be told,
// with `count` the occurrences the line stands for.
bool repeats_note(int fd, const std::string& line, uint64_t now, uint64_t* count) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; text.size() < kRepeatsFileMax && (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    std::vector<StoryRepeat> repeats = story_repeats_parse(text);
    StoryRepeat* found = nullptr;
    for (StoryRepeat& r : repeats)
        if (r.line == line) found = &r;
    bool tell = false;
    if (!found) {
        if (repeats.size() >= kRepeatsKept) repeats.erase(repeats.begin());
        repeats.push_back({now, 0, line});
        *count = 1;
        tell = true;
    } else if (now < found->told_ms || now - found->told_ms >= kStoryRefusalPeriodMs) {
        // A clock behind the file's (a new boot) counts as a period gone.
        *count = found->held + 1;
        found->told_ms = now;
        found->held = 0;
        tell = true;
    } else {
        ++found->held;
    }
    const std::string out = story_repeats_text(repeats);
    if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, out.data(), out.size(), 0);
    return tell;
}

}  // namespace

void story_limited_across_starts_at(const std::string& text, uint64_t now, const std::string& key) {
    std::string program;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        program = g_program;
    }
    const std::string path = story_repeats_path();
    // Never through a link or into a FIFO planted at the name: such a file leaves the count to
    // this process alone.
    const int fd =
        host::root_missing() ? -1 : host::device_open(path, O_RDWR | O_CREAT | O_NONBLOCK, 0644);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flock(fd, LOCK_EX) != 0) {
        if (fd >= 0) close(fd);
        story_refusal_at(text, now);
        return;
    }
    uint64_t count = 0;
    const bool tell = repeats_note(fd, program + ": " + (key.empty() ? text : key), now, &count);
    close(fd);  // the lock goes with it
    if (tell) story_note(text + repeat_suffix(count, "times"));
}

void story_repeats_clear() {
    if (!host::root_missing()) host::device_remove(story_repeats_path());
}

void story_limited_across_starts(const std::string& text, const std::string& key) {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    story_limited_across_starts_at(
        text,
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u,
        key);
}
