// The supervisor finds and kills only a process whose name is exactly its program's.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"
#include "wardend/own_processes.h"
#include "wardend/supervisor.h"

using namespace testing_support;

namespace {

// Processes that sleep under names of our choosing (a link to sleep carries the link's name).
class NamedSleepers {
  public:
    NamedSleepers() { become_subreaper(); }
    ChildProcess& start(const std::string& name) {
        const std::string link = dir_.path() + "/" + name;
        symlink("/bin/sleep", link.c_str());
        children_.push_back(std::make_unique<ChildProcess>());
        ChildProcess& child = *children_.back();
        EXPECT_TRUE(child.start({link, "30"}, {}, dir_.path() + "/" + name + ".log"));
        // The new child's own pid: an earlier sleeper of the same name is already listed, and
        // the new one carries the name only once it has executed the link.
        EXPECT_TRUE(wait_until([&] {
            const std::vector<pid_t> pids = pids_named(name);
            return std::find(pids.begin(), pids.end(), child.pid()) != pids.end();
        }));
        return child;
    }

  private:
    TempDir dir_;
    std::vector<std::unique_ptr<ChildProcess>> children_;
};

// Names that only contain the program's name, or are contained in it, are other programs.
TEST(ProcessLookup, OnlyTheExactNameIsFound) {
    const std::string name = unique_program_name("wl");
    NamedSleepers sleepers;
    for (const std::string& other : {name + "x", "x" + name, name.substr(0, name.size() - 1)})
        sleepers.start(other);

    struct Case {
        std::string looked_up;
        bool found;
    };
    const std::vector<Case> before = {
        {name, false},
        {name.substr(0, 2), false},  // a prefix of every name above
        {name + " x", false},        // not a plain name: nothing reaches the shell
        {name + ";true", false},
    };
    for (const auto& c : before)
        EXPECT_EQ(process_id_lookup(c.looked_up), 0) << c.looked_up;

    ChildProcess& exact = sleepers.start(name);
    EXPECT_EQ(process_id_lookup(name), exact.pid());
}

// A restart kills the program's own process and leaves the look-alikes running.
TEST(ProcessLookup, RestartKillsOnlyTheOwnProgram) {
    const std::string name = unique_program_name("wr");
    NamedSleepers sleepers;
    ChildProcess& longer = sleepers.start(name + "d");
    ChildProcess& shorter = sleepers.start(name.substr(0, name.size() - 1));
    ChildProcess& own = sleepers.start(name);

    WatchedProgram watched;
    watched.program = name;
    watched.process_name = name;
    watched.counter = 10;
    supervisor_restart(watched);

    const int status = own.wait_exit(std::chrono::seconds(30));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(longer.running());
    EXPECT_TRUE(shorter.running());
    EXPECT_EQ(watched.counter, 0);
}

// The kept process is checked, not searched for: while it runs it is the answer; once it has
// ended (also while it waits to be reaped) the table is searched again and finds the next one.
TEST(ProcessLookup, TheKeptProcessCountsWhileItRuns) {
    const std::string name = unique_program_name("wk");
    NamedSleepers sleepers;
    ChildProcess& first = sleepers.start(name);
    WatchedProgram watched;
    watched.program = name;
    watched.process_name = name;
    EXPECT_EQ(watched_process(watched), first.pid());
    EXPECT_EQ(watched.pid, first.pid());
    ChildProcess& second = sleepers.start(name);
    EXPECT_EQ(watched_process(watched), first.pid());

    struct Case {
        int pid;
        std::string name;
        bool runs;
    };
    for (const Case& c : {Case{first.pid(), name, true}, Case{first.pid(), name + "x", false},
                          Case{first.pid(), name.substr(1), false}, Case{0, name, false}})
        EXPECT_EQ(process_runs_as(c.pid, c.name), c.runs) << c.pid << " " << c.name;

    kill(first.pid(), SIGKILL);
    EXPECT_TRUE(wait_until([&] { return !process_runs_as(first.pid(), name); }));
    EXPECT_EQ(watched_process(watched), second.pid());
    first.wait_exit(std::chrono::seconds(10));
    second.stop();
    EXPECT_EQ(watched_process(watched), 0);
    EXPECT_EQ(watched.pid, 0);
}

}  // namespace
