// Operating-system services of the codec kit stand-in: the kit clock, events and the console
// printer with its verbosity and colours.
//
// Events may be set and waited on from any thread. The console printer is shared by the whole
// process: `g_Verbosity` selects which lines appear (the sample application prints at 5 and 7),
// the colour applies to the lines that follow until it is changed again.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

// Microseconds of a steady clock.
uint64_t Rtos_GetTime();

struct AL_TEvent;
using AL_EVENT = AL_TEvent*;
constexpr uint32_t AL_WAIT_FOREVER = 0xFFFFFFFF;

AL_EVENT Rtos_CreateEvent(bool initial_state);
void Rtos_DeleteEvent(AL_EVENT event);
// True when the event was set within `wait_ms` (AL_WAIT_FOREVER: no limit); a set event stays
// set (manual reset) so every waiter sees it.
bool Rtos_WaitEvent(AL_EVENT event, uint32_t wait_ms);
void Rtos_SetEvent(AL_EVENT event);
void Rtos_ResetEvent(AL_EVENT event);

// Console colours; CC_DEFAULT restores the terminal's own.
enum EConColor : int {
    CC_BLACK = 0,
    CC_RED = 1,
    CC_GREEN = 2,
    CC_YELLOW = 3,
    CC_BLUE = 4,
    CC_MAGENTA = 5,
    CC_CYAN = 6,
    CC_GREY = 7,
    CC_WHITE = 8,
    CC_DEFAULT = 16,
};

extern std::atomic<int> g_Verbosity;  // 0 silent ... 7 and more everything; 10 at start

// Lines go to standard output unless a test redirects them.
void SetConsoleOutput(FILE* out);
void SetConsoleColor(EConColor color);
EConColor GetConsoleColor();

// printf-style; written when the verbosity is at least `level`.
void LogVerbose(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Errors and warnings are always written, in red and yellow.
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
