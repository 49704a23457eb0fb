// The story's limit across a program's starts (appliance_story.h): a program the supervisor starts
// again and again meets the same condition (a thread it cannot start) in each of its processes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Told once, then at most once a period with the count of every process's repeats; the count is
// kept beside the story ("<root>/tmp/appliance.repeats", on a clock that setting the time does not
// move). Any thread.
// `key` names the condition where the text differs from start to start (a pid); else the text.
void story_limited_across_starts(const std::string& text, const std::string& key = "");
// The same with the time given (milliseconds of that clock; tests).
void story_limited_across_starts_at(const std::string& text, uint64_t now_ms,
                                    const std::string& key = "");

// One condition of that file: when it was last told, how many came since, and its line.
struct StoryRepeat {
    uint64_t told_ms = 0;
    uint64_t held = 0;
    std::string line;
};
// The file's text read and written; a line that is not "<told_ms> <held> <line>" is left out.
std::vector<StoryRepeat> story_repeats_parse(const std::string& text);
std::string story_repeats_text(const std::vector<StoryRepeat>& repeats);

// Forgets every condition held (the supervisor, at each start of the appliance).
void story_repeats_clear();
