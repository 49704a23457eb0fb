// The media engine's one logging object.
//
// Every module logs through LOG_I (information) or LOG_D (detail): one line per call,
// "[I][2026-03-06 09:05:07.042][file.cpp:12]message\r\n", appended to the log file (opened and
// closed for every line) and, with the console switch on, copied to standard output.
//
// The file is bounded (on the device /tmp is a RAM disk): before a line would take it past half
// the size limit it is renamed to "<path>.1", replacing the older one, and a new file starts
// under the same name, so the two together stay within the limit.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

class Logger {
  public:
    static constexpr size_t kBufferSize = 20480;
    static constexpr size_t kDefaultMaxBytes = 4u << 20;

    Logger() = default;
    // Builds a logger with the given path and level and the console copy off.
    Logger(const std::string& path, int level) : path_(path), level_(level) {}

    void set_path(const std::string& path) { path_ = path; }
    const std::string& path() const { return path_; }

    std::string path_;
    int level_ = 1;
    bool console_ = false;
    size_t max_bytes_ = kDefaultMaxBytes;  // the file and its predecessor together
    char buffer_[kBufferSize] = {};
    std::mutex log_lock;
};

Logger& logger_instance();
void logger_set_level(int level);
int logger_level();
void logger_console_on();
void logger_console_off();
char* logger_buffer();
// The size limit of the log file and its predecessor (at least 2 KB).
void logger_set_max_bytes(size_t bytes);
// The limit from PEMO_LOG_MAX_KB (kilobytes), else 4 MB.
size_t logger_max_bytes_setting();

// printf-style formatting into `buffer`; cut to size - 1 characters, always zero-terminated (an
// empty text when formatting fails).
void format_log_line(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Builds one line and writes it; does not test the level.
void logger_write(Logger& logger, char letter, const char* text, const char* source_path, int line);

// The log call: takes the lock, tests the level, formats and writes.
void logger_log(char letter, const char* source_path, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Prints "[hh:mm:ss] " and the message to standard output.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The line as logger_write builds it, for a given local time and milliseconds (exposed for tests).
std::string logger_format_line(char letter, const char* text, const char* source_path, int line,
                               const struct tm& local, int millis);

#define LOG_I(...) logger_log('I', __FILE__, __LINE__, __VA_ARGS__)
#define LOG_D(...) logger_log('D', __FILE__, __LINE__, __VA_ARGS__)
