// A supervisor run for tests: the real wardend binary in a temporary sandbox, on free ports, with
// program names of its own so that it never touches a real program.
#pragma once

#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace testing_support {

struct TickLine {
    int engine;
    int panel;
};

class SupervisedRun {
  public:
    SupervisedRun();
    ~SupervisedRun();  // stops wardend and every process that carries one of our names

    // Names under which the supervisor starts the two programs (unique to this test process).
    const std::string& engine_name() const { return engine_name_; }
    const std::string& panel_name() const { return panel_name_; }
    int engine_port() const { return engine_port_; }
    int panel_port() const { return panel_port_; }
    const std::string& root() const { return root_; }
    std::string bin_dir() const { return dir_.path() + "/bin"; }

    // Takes the program names of another run (before start), as a second sandbox of the same
    // programs would have them.
    void use_program_names(const std::string& engine, const std::string& panel);
    // The supervisor process itself (signals, exit).
    ChildProcess& wardend() { return wardend_; }

    // Puts a program on the supervisor's PATH under `name`: a link to `target`...
    void link_program(const std::string& name, const std::string& target);
    // ...or a silent shell script that only loops...
    void silent_program(const std::string& name);
    // ...or a script that beats as the programs do, from its own process: it connects to `port`
    // and sends "Hello" every second.
    void beating_program(const std::string& name, int port);

    // Settings of every program started for this run.
    const EnvList& env() const { return env_; }
    // Adds or replaces one of them (before start).
    void set_env(const std::string& name, const std::string& value);
    // Starts wardend and waits until both listeners are up.
    bool start();
    std::string output() const { return wardend_.output(); }
    bool output_has(const std::string& text) const;
    std::vector<TickLine> ticks() const;

    // Starts a program of ours (with this run's settings); its log goes to <dir>/<name>.log.
    bool start_program(ChildProcess& child, const std::string& name);

  private:
    TempDir dir_;
    std::string root_;
    std::string engine_name_;
    std::string panel_name_;
    int engine_port_;
    int panel_port_;
    EnvList env_;
    ChildProcess wardend_;
};

std::string built_program(const std::string& name);

}  // namespace testing_support
