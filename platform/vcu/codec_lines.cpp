/*
 * Thins out the codec libraries' log by message kind. print_line, installed as the log callback,
 * formats each message, passes it to the one process-wide CodecLines and writes what comes back to
 * standard error. The table behind it maps a message's text, numbers replaced, to a repeat limit
 * and the last line held back, which flush later collects. Formatting and the table have a mutex
 * each, and neither is held while writing.
 */
#include "platform/vcu/codec_lines.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace vcu {
namespace {

// `line` with " (<count> lines like it since the last line)" before its line feed.
std::string with_count(const std::string& line, uint64_t count) {
    const std::string suffix = repeat_suffix(count, "lines like it");
    if (!line.empty() && line.back() == '\n')
        return line.substr(0, line.size() - 1) + suffix + "\n";
    return line + suffix;
}

uint64_t steady_ms() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

CodecLines& process_lines() {
    static CodecLines* lines = new CodecLines;  // codec threads may log until the process ends
    return *lines;
}

std::mutex g_format_mutex;
int g_print_prefix = 1;  // the libraries' own state across the parts of one line

void print_line(void* context, int level, const char* format, va_list args) {
    // Installing a callback replaces the libraries' default one, which did the level filtering, so
    // the level is checked here.
    if (level > av_log_get_level()) return;
    char line[1024];
    {
        // The call reads and updates g_print_prefix, so two threads must not format at once. The
        // lock ends before pass takes its own.
        std::lock_guard<std::mutex> lock(g_format_mutex);
        av_log_format_line2(context, level, format, args, line, sizeof line, &g_print_prefix);
    }
    const std::string shown = process_lines().pass(line, steady_ms());
    if (!shown.empty()) std::fputs(shown.c_str(), stderr);
}

}  // namespace

std::string codec_line_kind(const std::string& line) {
    // "frame 812, -40312 bits" becomes "frame #, -# bits": the sign stays, so positive and
    // negative values are different kinds. Without the address case, "0x7f3a" would give "#x#f#a",
    // a text that changes with the digits.
    std::string kind;
    for (size_t i = 0; i < line.size();) {
        const bool address = line.compare(i, 2, "0x") == 0 && i + 2 < line.size() &&
                             std::isxdigit(static_cast<unsigned char>(line[i + 2]));
        if (address) {
            i += 2;
            while (i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])))
                ++i;
        } else if (std::isdigit(static_cast<unsigned char>(line[i]))) {
            while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
                ++i;
        } else {
            kind += line[i++];
            continue;
        }
        kind += '#';
    }
    return kind;
}

std::string CodecLines::pass(const std::string& line, uint64_t now_ms) {
    const std::string kind = codec_line_kind(line);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = kinds_.find(kind);
    if (it == kinds_.end()) {
        // Clearing comes before the insertion, so the new entry survives it and `it` stays valid.
        if (kinds_.size() >= kKindsMax) kinds_.clear();
        it = kinds_.emplace(kind, Kind{RepeatLimit(period_ms_), {}}).first;
    }
    uint64_t count = 0;
    if (!it->second.limit.note(now_ms, &count)) {
        // Only the newest held line is kept, so a flush shows the latest numbers.
        it->second.last = line;
        return "";
    }
    return with_count(line, count);
}

std::string CodecLines::flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (auto& entry : kinds_) {
        // A kind with nothing held adds no text, so flushing does not print again a line that was
        // already shown.
        const uint64_t held = entry.second.limit.take_held();
        if (held > 0) text += with_count(entry.second.last, held);
    }
    return text;
}

void codec_lines_install() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(print_line); });
}

void codec_lines_flush() {
    const std::string text = process_lines().flush();
    if (!text.empty()) std::fputs(text.c_str(), stderr);
}

}  // namespace vcu
