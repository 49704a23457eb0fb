// The supervisor among other clients and other sandboxes: a silent client changes nothing, a
// supervisor signals only the programs of its own sandbox, and stopping it stops its programs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "platform/testing/port_probe.h"
#include "support/appliance_tools.h"
#include "support/supervised_run.h"
#include "wardend/own_processes.h"

using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

// Every "pid = N" the supervisor printed.
std::vector<int> killed_pids(const std::string& out) {
    std::vector<int> pids;
    for (size_t pos = out.find("pid = "); pos != std::string::npos;
         pos = out.find("pid = ", pos + 1)) {
        int pid = 0;
        if (std::sscanf(out.c_str() + pos, "pid = %d", &pid) == 1) pids.push_back(pid);
    }
    return pids;
}

// A silent client connected first on the control program's port: the program's own heartbeats,
// on a second connection, still reset its counter, and nothing is restarted.
TEST(SupervisorClients, SilentClientDoesNotCauseARestart) {
    SupervisedRun run;
    run.beating_program(run.panel_name(), run.panel_port());
    ASSERT_TRUE(run.start()) << run.output();
    const int silent = tcp_connect_loopback(run.panel_port());
    ASSERT_GE(silent, 0);
    ChildProcess beating;
    ASSERT_TRUE(run.start_program(beating, run.panel_name()));
    // The tick's line shows while a counter is late: the engine's, with nothing beating for it,
    // from its 4th second to its 10th.
    ASSERT_TRUE(wait_until([&] { return run.ticks().size() >= 7; }, std::chrono::seconds(40)))
        << run.output();
    const auto ticks = run.ticks();
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_LE(ticks[i].panel, 3) << i << "\n" << run.output();
    EXPECT_TRUE(beating.running()) << run.output();
    EXPECT_FALSE(run.output_has("xerlo pid = ")) << run.output();
    close(silent);
}

// Two sandboxes side by side run programs of the same name, and a third process of that name runs
// outside both: each supervisor kills and restarts only its own program.
TEST(SupervisorSandboxes, EachSupervisorSignalsOnlyItsOwnPrograms) {
    SupervisedRun first;
    SupervisedRun second;
    second.use_program_names(first.engine_name(), first.panel_name());
    first.silent_program(first.engine_name());
    second.silent_program(first.engine_name());

    TempDir elsewhere;
    const std::string outsider_path = elsewhere.path() + "/" + first.engine_name();
    ASSERT_EQ(symlink("/bin/sleep", outsider_path.c_str()), 0);
    ChildProcess outsider;
    ASSERT_TRUE(outsider.start({outsider_path, "120"}, {{"PEMO_DEVICE_ROOT", elsewhere.path()}},
                               elsewhere.path() + "/outsider.log"));

    ASSERT_TRUE(first.start()) << first.output();
    ASSERT_TRUE(second.start()) << second.output();
    // Each starts its program after 10 s of silence and kills it after 10 s more.
    std::map<int, std::string> root_of;
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until) {
        for (pid_t pid : pids_named(first.engine_name()))
            if (!root_of.count(pid)) root_of[pid] = process_device_root(pid);
        if (killed_pids(first.output()).size() >= 1 && killed_pids(second.output()).size() >= 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(outsider.running()) << first.output() << second.output();
    for (SupervisedRun* run : {&first, &second}) {
        const std::vector<int> killed = killed_pids(run->output());
        ASSERT_FALSE(killed.empty()) << run->output();
        for (int pid : killed) {
            EXPECT_NE(pid, outsider.pid());
            EXPECT_EQ(root_of[pid], run->root()) << pid;
        }
    }
}

// Ctrl-C on a supervisor run by hand stops it and its two programs, and nothing else.
TEST(SupervisorSandboxes, InterruptStopsTheSupervisorAndItsPrograms) {
    SupervisedRun run;
    run.silent_program(run.engine_name());
    run.silent_program(run.panel_name());
    TempDir elsewhere;
    const std::string outsider_path = elsewhere.path() + "/" + run.engine_name();
    ASSERT_EQ(symlink("/bin/sleep", outsider_path.c_str()), 0);
    ChildProcess outsider;
    ASSERT_TRUE(outsider.start({outsider_path, "120"}, {{"PEMO_DEVICE_ROOT", elsewhere.path()}},
                               elsewhere.path() + "/outsider.log"));
    ASSERT_TRUE(run.start()) << run.output();
    ChildProcess engine, panel;
    ASSERT_TRUE(run.start_program(engine, run.engine_name()));
    ASSERT_TRUE(run.start_program(panel, run.panel_name()));
    ASSERT_TRUE(engine.running() && panel.running());

    kill(run.wardend().pid(), SIGINT);
    const int status = run.wardend().wait_exit(std::chrono::seconds(20));
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << run.output();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(engine.wait_exit(std::chrono::seconds(10)), -1) << run.output();
    EXPECT_NE(panel.wait_exit(std::chrono::seconds(10)), -1) << run.output();
    EXPECT_TRUE(outsider.running());
}

// A second supervisor, on the same device root or on the same ports, is refused at once: it exits
// with 1 saying why and never signals the programs the first one watches.
TEST(SupervisorSandboxes, SecondSupervisorIsRefusedAndChangesNothing) {
    SupervisedRun run;
    run.silent_program(run.engine_name());
    run.silent_program(run.panel_name());
    ASSERT_TRUE(run.start()) << run.output();
    ChildProcess engine, panel;
    ASSERT_TRUE(run.start_program(engine, run.engine_name()));
    ASSERT_TRUE(run.start_program(panel, run.panel_name()));

    struct Case {
        const char* name;
        bool same_root;
        const char* says;
    } cases[] = {{"same root", true, "wardend already running (pid "},
                 {"same ports, other root", false, "heartbeat port"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir other;
        EnvList env = run.env();
        std::string root = run.root();
        if (!c.same_root) {
            root = other.path();
            for (auto& entry : env)
                if (entry.first == "PEMO_DEVICE_ROOT") entry.second = root;
        }
        ChildProcess second;
        ASSERT_TRUE(
            second.start({built_program("wardend")}, env, other.path() + "/second.log", root));
        const int status = second.wait_exit(std::chrono::seconds(20));
        ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << second.output();
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(second.output().find(c.says), std::string::npos) << second.output();
        EXPECT_EQ(second.output().find("kill"), std::string::npos) << second.output();
    }
    EXPECT_TRUE(run.wardend().running());
    EXPECT_TRUE(engine.running() && panel.running());
}

}  // namespace
