// Feeds arbitrary bytes as the story's file of repeats across starts (a file below the device
// root, so anything may stand there) and checks that what is read writes back as it was read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/story_across_starts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<StoryRepeat> read = story_repeats_parse(text);
    const std::vector<StoryRepeat> again = story_repeats_parse(story_repeats_text(read));
    if (again.size() != read.size()) abort();
    for (size_t i = 0; i < read.size(); ++i)
        if (again[i].told_ms != read[i].told_ms || again[i].held != read[i].held ||
            again[i].line != read[i].line)
            abort();
    return 0;
}
