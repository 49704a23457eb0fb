// The supervisor as a process while the system cannot start a thread (a preload fails every
// pthread_create while a file exists): it says so, runs on, and a stop signal still ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/testing/sandbox.h"
#include "platform/testing/thread_limit.h"
#include "wardend/tests/support/appliance_tools.h"
#include "wardend/tests/support/supervised_run.h"

namespace {

using namespace testing_support;

TEST(SupervisorThreads, WithoutThreadsItSaysSoRunsOnAndAStopSignalStillEndsIt) {
    SupervisedRun run;
    run.silent_program(run.engine_name());
    run.silent_program(run.panel_name());
    TempDir dir;
    const std::string file = dir.write("no-threads", "");
    for (const auto& [name, value] : thread_fail_env(file))
        run.set_env(name, value);
    ASSERT_TRUE(run.start()) << run.output();
    ASSERT_TRUE(wait_until([&] { return run.output_has("create thread failed."); }))
        << run.output();
    EXPECT_TRUE(run.output_has("pthread_create: Resource temporarily unavailable"));
    EXPECT_TRUE(run.wardend().running());
    // No thread waits for a stop request: the signal keeps its default action.
    kill(run.wardend().pid(), SIGTERM);
    const int status = run.wardend().wait_exit(std::chrono::seconds(30));
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// The engine cannot start a thread from its first second (the supervisor can): it never beats and
// is killed and started again every 10 s. The story says its start, its reason and the restarts
// once, not a few lines every 10 s; the count comes with the next line a minute later.
TEST(SupervisorThreads, AProgramThatCanNeverStartAThreadIsToldOnceNotEveryRestart) {
    SupervisedRun run;
    run.silent_program(run.panel_name());
    TempDir dir;
    const std::string file = dir.write("no-threads", "");
    // The engine under its run name (the supervisor looks for that process name), through a
    // script that gives it alone the failing thread start.
    std::filesystem::create_directories(dir.path() + "/real");
    const std::string real = dir.path() + "/real/" + run.engine_name();
    ASSERT_EQ(symlink(built_program("mediacore").c_str(), real.c_str()), 0);
    std::string script = "#!/bin/sh\n";
    for (const auto& [name, value] : thread_fail_env(file))
        script += "export " + name + "='" + value + "'\n";
    script += "exec '" + real + "'\n";
    const std::string wrapper = run.bin_dir() + "/" + run.engine_name();
    {
        std::ofstream out(wrapper);
        out << script;
    }
    chmod(wrapper.c_str(), 0755);
    ASSERT_TRUE(run.start()) << run.output();

    // The first start and two restarts.
    const std::string commands = run.root() + "/tmp/host-commands.log";
    const std::string started = "run: " + run.engine_name() + " &";
    ASSERT_TRUE(wait_until([&] { return occurrences(file_text(commands), started) >= 3; },
                           std::chrono::seconds(120)))
        << file_text(commands) << run.output();
    const std::string story = file_text(run.root() + "/tmp/appliance.log");
    EXPECT_EQ(occurrences(story, "mediacore: a thread could not be started ("), 1u) << story;
    EXPECT_EQ(occurrences(story, "mediacore: running (pid "), 1u) << story;
    for (const std::string& program : {run.engine_name(), run.panel_name()})
        EXPECT_EQ(occurrences(lines_with(story, {program}), "starting it again"), 1u)
            << program << "\n"
            << story;
}

}  // namespace
