// The supervisor as a process while the system cannot start a thread (a preload fails every
// pthread_create while a file exists): it says so, runs on, and a stop signal still ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "platform/testing/sandbox.h"
#include "platform/testing/thread_limit.h"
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

}  // namespace
