/*
 * Formats log lines and sends them to a size-bounded file, standard output or both. logger_log
 * holds the lock while it tests the level, formats the message into the one shared buffer and
 * calls logger_write, which adds the time and source position and does the output. The setters
 * change the same Logger object without taking that lock. console_printf stays outside all this
 * and prints directly.
 */
#include "mediacore/runtime/logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/bounded_file.h"

Logger& logger_instance() {
    static Logger logger;
    return logger;
}

void logger_set_level(int level) {
    logger_instance().level_ = level;
}
int logger_level() {
    return logger_instance().level_;
}
void logger_console_on() {
    logger_instance().console_ = true;
}
void logger_console_off() {
    logger_instance().console_ = false;
}
// Hands out the shared buffer itself, so the next line that passes the level test overwrites the
// text.
char* logger_buffer() {
    return logger_instance().buffer_;
}

namespace {
constexpr size_t kMinMaxBytes = 2048;
}  // namespace

void logger_set_max_bytes(size_t bytes) {
    logger_instance().max_bytes_ = bytes < kMinMaxBytes ? kMinMaxBytes : bytes;
}

size_t logger_max_bytes_setting() {
    const char* text = std::getenv("PEMO_LOG_MAX_KB");
    if (text == nullptr || *text == '\0') return Logger::kDefaultMaxBytes;
    char* end = nullptr;
    // "512" gives 524288 bytes, while "4M" stops at the M and falls back to the default. strtoull
    // turns "-1" into a huge value, which the upper bound rejects.
    const unsigned long long kb = std::strtoull(text, &end, 10);
    // A setting that does not read as a size keeps the default rather than an unbounded file.
    if (*end != '\0' || kb == 0 || kb > (1ull << 30)) return Logger::kDefaultMaxBytes;
    return static_cast<size_t>(kb) * 1024;
}

namespace {

void vformat_log_line(char* buffer, size_t size, const char* format, va_list args) {
    if (size == 0) return;
    if (std::vsnprintf(buffer, size, format, args) < 0) buffer[0] = '\0';
    buffer[size - 1] = '\0';
}

int threshold(char letter) {
    return letter == 'D' ? 1 : 2;
}

}  // namespace

void format_log_line(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vformat_log_line(buffer, size, format, args);
    va_end(args);
}

std::string logger_format_line(char letter, const char* text, const char* source_path, int line,
                               const struct tm& local, int millis) {
    const char* slash = std::strrchr(source_path, '/');
    const char* base = slash ? slash + 1 : source_path;
    char head[128];
    std::snprintf(head, sizeof head, "[%c][%04d-%02d-%02d %02d:%02d:%02d.%03d][", letter,
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, millis);
    std::string out = head;
    out += base;
    out += ':';
    out += std::to_string(line);
    out += ']';
    out += text;
    out += "\r\n";
    return out;
}

void logger_write(Logger& logger, char letter, const char* text, const char* source_path,
                  int line) {
    // One reading for both parts, so the seconds and the milliseconds belong together.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t seconds = ts.tv_sec;
    struct tm local {};
    localtime_r(&seconds, &local);
    int millis = static_cast<int>((ts.tv_nsec / 1000000) % 1000);
    std::string out = logger_format_line(letter, text, source_path, line, local, millis);

    if (!logger.path_.empty()) {
        // Half the limit for each file, as the current one and its renamed predecessor share it:
        // the default 4 MB allows 2 MB each.
        bounded_append(logger.path_, out, logger.max_bytes_ / 2);
        // Without a path the line goes to standard output whatever the console switch says.
        if (!logger.console_) return;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void logger_log(char letter, const char* source_path, int line, const char* format, ...) {
    Logger& logger = logger_instance();
    // Held until the line is out, because buffer_ is shared by all threads. The mutex is not
    // recursive, so nothing called from here may log.
    std::lock_guard<std::mutex> guard(logger.log_lock);
    if (logger_level() >= threshold(letter)) return;
    va_list args;
    va_start(args, format);
    vformat_log_line(logger.buffer_, Logger::kBufferSize, format, args);
    va_end(args);
    logger_write(logger, letter, logger.buffer_, source_path, line);
}

// Ignores the level and the log file, and adds no line end of its own.
void console_printf(const char* format, ...) {
    time_t seconds = time(nullptr);
    struct tm local {};
    localtime_r(&seconds, &local);
    std::printf("[%02d:%02d:%02d] ", local.tm_hour, local.tm_min, local.tm_sec);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}
