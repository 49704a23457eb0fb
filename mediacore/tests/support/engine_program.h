// The real engine program, started in a sandbox for tests that watch it from outside.
#pragma once

#include <string>

#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace engine_test {

// The ports the started engine takes instead of the documented ones.
struct EnginePorts {
    int supervisor = 0;  // heartbeat target (TCP)
    int command = 0;     // command port (UDP)
};

// What else the sandbox gets.
struct EngineOptions {
    // The codec device file and the simulated logic (`logic_peer` at `peer_rate` pictures/s),
    // started before the engine and stopped after it: the encode channels then take pictures.
    bool logic_peer = false;
    double peer_rate = 60;
    // The sandbox as it comes: no SD card or /tmp folders made before the start.
    bool bare_root = false;
    // The engine's working folder; empty: the sandbox.
    std::string workdir;
    // More environment for the engine (settings such as PEMO_VCU_MAX_FPS).
    testing_support::EnvList engine_env;
};

class EngineProgram {
  public:
    // Prepares the sandbox's SD card and /tmp folders and starts a copy of the built engine under
    // a name of its own, so that no test that looks for "mediacore" by name can meet it, with the
    // sandbox as its working directory unless the options name another. Its output goes to a file
    // in the sandbox (the logic peer's to another).
    EngineProgram(const testing_support::SandboxRoot& root, const EnginePorts& ports,
                  const EngineOptions& options = {});
    ~EngineProgram();

    // Empty when the engine runs, else why it does not.
    const std::string& failure() const { return failure_; }
    bool running() { return child_.running(); }
    pid_t pid() const { return child_.pid(); }
    // The simulated logic (0 without one): a test may hold its pictures back.
    pid_t peer_pid() const { return peer_.pid(); }

    // Stops the engine (SIGKILL), then the logic peer (SIGTERM, so that it prints its counts).
    void stop();
    std::string output() const { return child_.output(); }
    std::string peer_output() const { return peer_.output(); }

  private:
    testing_support::ChildProcess child_;
    testing_support::ChildProcess peer_;
    std::string failure_;
};

}  // namespace engine_test
