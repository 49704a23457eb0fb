// Test helpers for end-to-end tests with real programs: start a program with its own settings and
// a log file, watch it, and stop only the processes the test itself started (by process id).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using EnvList = std::vector<std::pair<std::string, std::string>>;

class ChildProcess {
  public:
    ChildProcess() = default;
    // SIGKILL and reap when still running, and SIGKILL to every process below it then: a test
    // that ends early (a failed assertion) leaves nothing the program started running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (a path, or a name looked up on the PATH of `env`) with the current
    // environment plus `env`, standard output and error appended to `log_path`, in `workdir`
    // when not empty. False when the program cannot be started.
    bool start(const std::vector<std::string>& argv, const EnvList& env,
               const std::string& log_path, const std::string& workdir = "");

    pid_t pid() const { return pid_; }
    bool running();
    // Waits for the exit; the wait status, or -1 when it has not ended within the time-out.
    int wait_exit(std::chrono::milliseconds timeout);
    // SIGKILL and reap.
    void stop();
    // Everything the program wrote so far.
    std::string output() const;

  private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string log_path_;
};

// Makes this process the reaper of orphans that its children leave (the programs a supervisor
// starts through the shell), so that they can be waited for and do not linger as zombies.
bool become_subreaper();

// Live (non-zombie) processes whose process-table name is exactly `name`, lowest id first.
std::vector<pid_t> pids_named(const std::string& name);

// The processes below `pid` (children, their children, ...), each found through every thread's
// list of children, added to `found`.
void descendants(pid_t pid, std::set<pid_t>& found);

// Wait status of a child that has ended (reaping it), -1 while it runs or when it is not ours.
int reap_if_ended(pid_t pid);

// SIGKILL to one process id and reap it when it is our child (or adopted orphan).
void kill_and_reap(pid_t pid);

// A process-table name that no other test or program uses: `stem` and this process's id, at most
// 15 characters.
std::string unique_program_name(const std::string& stem);

}  // namespace testing_support
