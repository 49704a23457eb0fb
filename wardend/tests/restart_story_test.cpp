// The story's restart lines: a program restarted again and again for one reason is told once,
// then at most once a minute with the count of the restarts since; another reason is told at once.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/appliance_story.h"
#include "common/time_util.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"
#include "wardend/supervisor.h"

namespace {

uint64_t g_now = 0;
uint64_t test_now() {
    return g_now;
}

std::string story_text() {
    std::ifstream in(story_path());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RestartStory, OneReasonsRestartsAreToldOnceThenWithTheirCount) {
    testing_support::SandboxRoot root;
    root.write("tmp/.keep", "");
    set_test_clock(test_now);
    // A name no process carries: the restart finds nothing to kill, and its start finds no program.
    WatchedProgram w;
    w.program = testing_support::unique_program_name("ws");
    w.process_name = w.program;
    w.started = true;
    const std::string silent = w.program + " is not running (no heartbeat for 10 s)";
    const std::string gone = w.program + " is not running (its process was gone for 10 s)";
    struct Step {
        const char* what;
        uint64_t at;
        bool heartbeat_silent;  // else its process was gone
        std::string told;       // the line added, "" for none
    };
    const uint64_t t0 = 9'000'000;
    const Step steps[] = {
        {"the first restart is told", t0, true, silent + "; starting it again\n"},
        {"10 s later it is held", t0 + 10000, true, ""},
        {"and again", t0 + 20000, true, ""},
        {"a minute after the line: told with the count", t0 + 60000, true,
         silent + "; starting it again (3 restarts since the last line)\n"},
        {"another reason is told at once", t0 + 61000, false, gone + "; starting it again\n"},
        {"the first reason again is told at once", t0 + 62000, true,
         silent + "; starting it again\n"},
    };
    std::string before = story_text();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        g_now = s.at;
        w.counter = s.heartbeat_silent ? 10 : 0;
        w.absent = 10;
        supervisor_restart(w);
        const std::string now = story_text();
        const std::string added = now.substr(before.size());
        if (s.told.empty())
            EXPECT_EQ(added, "");
        else
            EXPECT_NE(added.find(s.told), std::string::npos) << added;
        before = now;
    }
    set_test_clock(nullptr);
}

}  // namespace
