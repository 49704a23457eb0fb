// The appliance's own story, for the person who started it: programs started, restarted and
// stopped, outputs on and off, refusals. Each event is one line "HH:MM:SS program: text" appended
// to "<root>/tmp/appliance.log" (bounded: past 256 kB it becomes "appliance.log.1"), which
// scripts/run.sh shows on its terminal while the consoles go to their own files; the line also
// goes to the program's console, so its own file has it in place.
#pragma once

#include <string>

// The name the program's lines carry (set by console_copy_start).
void story_program_set(const std::string& program);

// Notes one event. Any thread.
void story_note(const std::string& text);

// The story file below the device root.
std::string story_path();
