// The story's refusals: the first of a kind is told at once, repeats within the period are held
// back and counted, and the next line after the period says how many it stands for; other texts
// are limited each on their own.
#include "common/appliance_story.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/testing/sandbox.h"

namespace {

std::string story_text() {
    std::ifstream in(story_path());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ApplianceStory, RepeatedRefusalsAreCountedOncePerPeriod) {
    testing_support::SandboxRoot root;
    root.write("tmp/.keep", "");
    story_program_set("panelui");
    const std::string push = "remote 1/5 refused: no url: no stream URL is set";
    const std::string urls = "remote 1/6 refused: url 2 has no host";
    const uint64_t t0 = 5'000'000;
    struct Step {
        const char* what;
        std::string text;
        uint64_t at;
        const char* told;  // the line added, or nullptr for none
    };
    const Step steps[] = {
        {"the first push refusal is told", push, t0,
         " panelui: remote 1/5 refused: no url: no "
         "stream URL is set\n"},
        {"a repeat within the period is held", push, t0 + 1000, nullptr},
        {"another text is told at once", urls, t0 + 1500, "url 2 has no host\n"},
        {"the repeats are held until the period ends", push, t0 + kStoryRefusalPeriodMs - 1,
         nullptr},
        {"after the period: one line for the three", push, t0 + kStoryRefusalPeriodMs,
         "no stream URL is set (3 times since the last line)\n"},
    };
    std::string before = story_text();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        story_refusal_at(s.text, s.at);
        const std::string now = story_text();
        const std::string added = now.substr(before.size());
        if (s.told)
            EXPECT_NE(added.find(s.told), std::string::npos) << added;
        else
            EXPECT_EQ(added, "");
        before = now;
    }
    EXPECT_EQ(testing_support::occurrences(story_text(), "\n"), 3u) << story_text();
}

}  // namespace
