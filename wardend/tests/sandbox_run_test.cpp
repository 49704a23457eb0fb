// The appliance as a sandboxed run starts it: the supervisor alone, which starts the media engine
// and the control program; while they send their heartbeats nothing is restarted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/testing/sandbox.h"
#include "support/appliance_tools.h"
#include "support/supervised_run.h"

using namespace testing_support;

namespace {

TEST(SandboxRun, SupervisorStartsBothProgramsAndKeepsThem) {
    SupervisedRun run;
    // The real programs under names of this test, so that no other run is touched.
    run.link_program(run.engine_name(), built_program("mediacore"));
    run.link_program(run.panel_name(), built_program("panelui"));
    ASSERT_TRUE(run.start()) << run.output();

    // The control program's start-up asks the mixer peer a few dozen questions; with no peer each
    // gives up after 200 ms, so its first heartbeat comes some seconds after its start. On a
    // loaded machine that can pass the supervisor's 10 s and the program is started again, as it
    // should be: the programs that count are the ones running once both have spoken.
    // (The engine's heartbeats are the "Hello" lines that are not the control program's.)
    ASSERT_TRUE(wait_until(
        [&] {
            const std::string out = run.output();
            return occurrences(out, "Hello\r\n") > occurrences(out, "xerlo Hello\r\n");
        },
        std::chrono::seconds(90)))
        << run.output();
    ASSERT_TRUE(wait_until([&] { return run.output_has("xerlo Hello"); }, std::chrono::seconds(90)))
        << run.output();
    std::vector<pid_t> engine, panel;
    ASSERT_TRUE(wait_until(
        [&] {
            engine = pids_named(run.engine_name());
            panel = pids_named(run.panel_name());
            return engine.size() == 1 && panel.size() == 1;
        },
        std::chrono::seconds(30)))
        << run.output();
    const size_t ticks_at_start = run.ticks().size();
    const size_t kills_at_start = occurrences(run.output(), "kill: ");

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(pids_named(run.engine_name()), engine) << run.output();
        ASSERT_EQ(pids_named(run.panel_name()), panel) << run.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(occurrences(run.output(), "kill: "), kills_at_start) << run.output();
    // Both counters keep being reset by the heartbeats (every 2 s), never reaching the supervisor's
    // silence limit of 10 s. A heartbeat late on a loaded machine shows as the tick's line (at 4 s
    // or more, once a main loop was held that long), and that is all it may cost.
    constexpr int kSilenceLimit = 10;
    const auto ticks = run.ticks();
    for (size_t i = ticks_at_start; i < ticks.size(); ++i) {
        EXPECT_LT(ticks[i].engine, kSilenceLimit) << i;
        EXPECT_LT(ticks[i].panel, kSilenceLimit) << i;
    }
    // Both ran inside the sandbox root.
    EXPECT_TRUE(run.output_has("Hello World!")) << run.output();
    std::ifstream log(run.root() + "/tmp/vaskolt.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("main wait"), std::string::npos);
}

}  // namespace

namespace {

// As scripts/run.sh runs it: each console only in its own file, the supervisor's terminal without
// the programs' chatter, and the story of starts, restarts and refusals in appliance.log.
TEST(SandboxRun, ConsolesGoToTheirFilesAndTheStoryToItsOwn) {
    SupervisedRun run;
    run.set_env("PEMO_CONSOLE_COPY", "file");
    run.link_program(run.engine_name(), built_program("mediacore"));
    run.link_program(run.panel_name(), built_program("panelui"));
    ASSERT_TRUE(run.start()) << run.output();
    const std::string story = run.root() + "/tmp/appliance.log";
    ASSERT_TRUE(wait_until(
        [&] {
            const std::string text = file_text(story);
            return text.find(" mediacore: running (pid ") != std::string::npos &&
                   text.find(" panelui: running (pid ") != std::string::npos;
        },
        std::chrono::seconds(90)))
        << file_text(story);
    const std::string text = file_text(story);
    EXPECT_NE(text.find(" wardend: starting " + run.engine_name() + "\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" wardend: starting " + run.panel_name() + "\n"), std::string::npos)
        << text;
    ASSERT_TRUE(wait_until(
        [&] {
            return file_text(run.root() + "/tmp/panelui.out").find("Hello World!") !=
                   std::string::npos;
        },
        std::chrono::seconds(30)));
    ASSERT_TRUE(wait_until(
        [&] {
            return file_text(run.root() + "/tmp/mediacore.out").find("main wait") !=
                   std::string::npos;
        },
        std::chrono::seconds(30)));

    // A program killed without a word: the story tells why it is started again.
    std::vector<pid_t> engine;
    ASSERT_TRUE(wait_until(
        [&] {
            engine = pids_named(run.engine_name());
            return engine.size() == 1;
        },
        std::chrono::seconds(30)));
    kill_and_reap(engine[0]);
    EXPECT_TRUE(wait_until(
        [&] {
            return file_text(story).find(" wardend: " + run.engine_name() + " is not running (") !=
                   std::string::npos;
        },
        std::chrono::seconds(60)))
        << file_text(story);

    // The supervisor's own console has its lines, none of the programs'.
    const std::string terminal = run.output();
    EXPECT_EQ(terminal.find("Hello World!"), std::string::npos);
    EXPECT_EQ(terminal.find("main wait"), std::string::npos);
}

}  // namespace
