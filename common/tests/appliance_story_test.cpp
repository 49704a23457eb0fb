// The story's refusals: the first of a kind is told at once, repeats within the period are held
// back and counted, and the next line after the period says how many it stands for; other texts
// are limited each on their own.
#include "common/appliance_story.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "common/story_across_starts.h"
#include "platform/testing/sandbox.h"

namespace {

std::string story_text() {
    std::ifstream in(story_path());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines added since `before` (which moves on) hold `told`, or are none when it is nullptr.
void expect_told(std::string& before, const char* told) {
    const std::string now = story_text();
    const std::string added = now.substr(before.size());
    if (told)
        EXPECT_NE(added.find(told), std::string::npos) << added;
    else
        EXPECT_EQ(added, "");
    before = now;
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
        expect_told(before, s.told);
    }
    EXPECT_EQ(testing_support::occurrences(story_text(), "\n"), 3u) << story_text();
}

// A program the supervisor starts again and again: each start is a process of its own, and the
// story tells the condition once, then once a period with the count of every process's repeats.
TEST(ApplianceStory, AConditionOfEveryStartIsToldOnceThenWithTheCountOfAllStarts) {
    testing_support::SandboxRoot root;
    root.write("tmp/.keep", "");
    const std::string reason = "a thread could not be started (Resource temporarily unavailable)";
    const uint64_t t0 = 7'000'000;
    struct Step {
        const char* what;
        const char* program;
        uint64_t at;
        const char* told;  // the line added, or nullptr for none
    };
    const Step steps[] = {
        {"the first start tells it", "mediacore", t0, "mediacore: a thread could not"},
        {"the next start 10 s later holds it", "mediacore", t0 + 10000, nullptr},
        {"another program's is its own", "panelui", t0 + 11000, "panelui: a thread could not"},
        {"a third start holds it", "mediacore", t0 + 20000, nullptr},
        {"after the period one line for the three", "mediacore", t0 + kStoryRefusalPeriodMs,
         "unavailable) (3 times since the last line)\n"},
        {"a clock behind the file's (a new boot) tells it", "mediacore", 1000,
         "mediacore: a thread could not"},
    };
    std::string before = story_text();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            story_program_set(s.program);
            story_limited_across_starts_at(reason, s.at);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        expect_told(before, s.told);
    }
}

// Something planted at the file of repeats is never written through: the condition is then told
// with this process's own limit.
TEST(ApplianceStory, APlantedLinkOrFifoAtTheRepeatsIsNotWrittenThrough) {
    testing_support::SandboxRoot root;
    root.write("tmp/.keep", "");
    const std::string target = root.write("elsewhere.txt", "kept\n");
    const std::string repeats = root.path() + "/tmp/appliance.repeats";
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"a link", [&] { ASSERT_EQ(symlink(target.c_str(), repeats.c_str()), 0); }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(repeats.c_str(), 0644), 0); }},
    };
    story_program_set("panelui");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(repeats.c_str());
        c.plant();
        const std::string text = std::string("planted ") + c.what;
        story_limited_across_starts_at(text, 9'000'000);
        EXPECT_NE(story_text().find(text), std::string::npos);
        EXPECT_EQ(root.read("elsewhere.txt"), "kept\n");
    }
}

}  // namespace
