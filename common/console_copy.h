// A copy of a program's console in a file of its own, for an operator who started the appliance
// from a terminal: with the setting PEMO_CONSOLE_COPY=1 everything the program prints on standard
// output and standard error still reaches the terminal and is also appended to
// "<root>/tmp/<program>.out"; with PEMO_CONSOLE_COPY=file (scripts/run.sh sets it) it goes to the
// file only, and the terminal shows the appliance's story (common/appliance_story.h). The file is
// bounded: past 4 MB it becomes "<program>.out.1" (replacing the older one) and a new file begins.
//
// Without the setting nothing changes: tests read the programs' output through their own pipes.
#pragma once

#include <string>

// Starts the copy when the setting asks for it; true when it runs. Whatever the setting, a
// console whose reader is gone (the supervisor or the terminal that started the program ended)
// no longer ends the program: SIGPIPE is ignored from here on, the write only fails, and the copy
// goes on into the program's own file.
bool console_copy_start(const std::string& program);

// Before the program ends by itself: lets the copy take in what was printed last (up to 1 s).
void console_copy_finish();

// The copy's file for `program` below the device root.
std::string console_copy_path(const std::string& program);

// Appends one line to `program`'s copy file (the supervisor notes there why the program ended, as
// a program killed with SIGKILL cannot). Does nothing when the file is not there.
void console_copy_note(const std::string& program, const std::string& line);
