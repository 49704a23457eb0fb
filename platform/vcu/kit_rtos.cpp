/*
 * Reads a steady clock, implements manual-reset events as a flag behind a mutex and a condition
 * variable, and prints coloured console lines. Waiters test the flag under the event's mutex, so a
 * set that comes before the wait is not lost. The print functions hold one process-wide mutex over
 * the colour, the text and the return to the current colour, so output from several threads does
 * not mix.
 */
#include "platform/vcu/kit_rtos.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <mutex>

std::atomic<int> g_Verbosity{10};

uint64_t Rtos_GetTime() {
    using namespace std::chrono;
    // Wall-clock changes do not move this clock, so differences between readings hold; its
    // starting point is unspecified, so a single value is no date.
    return static_cast<uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

struct AL_TEvent {
    std::mutex m;
    std::condition_variable cv;
    bool set = false;
};

AL_EVENT Rtos_CreateEvent(bool initial_state) {
    AL_EVENT e = new AL_TEvent;
    e->set = initial_state;
    return e;
}

void Rtos_DeleteEvent(AL_EVENT event) {
    // No thread may still wait on the event or use it here; deleting null does nothing.
    delete event;
}

bool Rtos_WaitEvent(AL_EVENT event, uint32_t wait_ms) {
    if (!event) return false;
    std::unique_lock<std::mutex> lock(event->m);
    if (wait_ms == AL_WAIT_FOREVER) {
        event->cv.wait(lock, [event] { return event->set; });
        return true;
    }
    // Answers the flag as it stands at the deadline, so a wait of 0 ms is a poll; the predicate
    // absorbs spurious wake-ups.
    return event->cv.wait_for(lock, std::chrono::milliseconds(wait_ms),
                              [event] { return event->set; });
}

void Rtos_SetEvent(AL_EVENT event) {
    if (!event) return;
    std::lock_guard<std::mutex> lock(event->m);
    event->set = true;
    event->cv.notify_all();
}

void Rtos_ResetEvent(AL_EVENT event) {
    if (!event) return;
    std::lock_guard<std::mutex> lock(event->m);
    event->set = false;
}

namespace {

// Guards g_console and g_color and is held while a line is written. It is not recursive, so the
// helpers below must not lock it again.
std::mutex g_console_mutex;
FILE* g_console = nullptr;  // null: standard output
EConColor g_color = CC_DEFAULT;

FILE* console() {
    return g_console ? g_console : stdout;
}

// ANSI colours only on a terminal, so captured output stays plain text.
void emit_color(EConColor color) {
    FILE* out = console();
    if (!isatty(fileno(out))) return;
    if (color == CC_DEFAULT)
        std::fputs("\033[0m", out);
    else
        std::fprintf(out, "\033[%dm", 30 + (static_cast<int>(color) & 7));
}

void vprint(const char* format, va_list args) {
    std::vfprintf(console(), format, args);
    std::fflush(console());
}

}  // namespace

void SetConsoleOutput(FILE* out) {
    std::lock_guard<std::mutex> lock(g_console_mutex);
    g_console = out;
}

void SetConsoleColor(EConColor color) {
    std::lock_guard<std::mutex> lock(g_console_mutex);
    g_color = color;
    emit_color(color);
}

EConColor GetConsoleColor() {
    std::lock_guard<std::mutex> lock(g_console_mutex);
    return g_color;
}

void LogVerbose(int level, const char* format, ...) {
    // Tested before locking, so suppressed lines never wait for the console. At verbosity 5, level
    // 5 prints and level 7 returns here.
    if (g_Verbosity.load() < level) return;
    std::lock_guard<std::mutex> lock(g_console_mutex);
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
}

void LogError(const char* format, ...) {
    std::lock_guard<std::mutex> lock(g_console_mutex);
    emit_color(CC_RED);
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
    // Returns to the colour chosen through SetConsoleColor, not simply to the terminal's own.
    emit_color(g_color);
}

void LogWarning(const char* format, ...) {
    std::lock_guard<std::mutex> lock(g_console_mutex);
    emit_color(CC_YELLOW);
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
    emit_color(g_color);
}
