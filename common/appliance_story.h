// The appliance's own story, for the person who started it: programs started, restarted and
// stopped, outputs on and off, refusals. Each event is one line "HH:MM:SS program: text" appended
// to "<root>/tmp/appliance.log" (bounded: past 256 kB it becomes "appliance.log.1"), which
// scripts/run.sh shows on its terminal while the consoles go to their own files; the line also
// goes to the program's console, so its own file has it in place.
#pragma once

#include <cstdint>
#include <string>

// The name the program's lines carry (set by console_copy_start).
void story_program_set(const std::string& program);

// Notes one event. Any thread.
void story_note(const std::string& text);

// Notes a refusal the person at the terminal should hear of (a remote request, a push, a picture):
// told when it first comes, then the same text at most once a period (kStoryRefusalPeriodMs) with
// the count of those it stands for, so a PC repeating a refused request every second does not
// flood the story. Any thread.
constexpr uint64_t kStoryRefusalPeriodMs = 60000;
void story_refusal(const std::string& text);
// The same with the time given (the steady clock's milliseconds); true when the line was told,
// false when the limit held it back.
bool story_refusal_at(const std::string& text, uint64_t now_ms);

// The same limit for a condition that repeats (a message refused again and again, a file that
// keeps failing): told when it first comes, then at most once a period with the count. A request
// of its own (a factory reset, an update) is an event told each time with story_note.
void story_limited(const std::string& text);

// The story file below the device root.
std::string story_path();
