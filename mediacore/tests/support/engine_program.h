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

class EngineProgram {
  public:
    // Prepares the sandbox's SD card and /tmp folders and starts a copy of the built engine under
    // a name of its own, so that no test that looks for "mediacore" by name can meet it. Its
    // output goes to a file in the sandbox.
    EngineProgram(const testing_support::SandboxRoot& root, const EnginePorts& ports);

    // Empty when the engine runs, else why it does not.
    const std::string& failure() const { return failure_; }
    bool running() { return child_.running(); }
    pid_t pid() const { return child_.pid(); }

  private:
    testing_support::ChildProcess child_;
    std::string failure_;
};

}  // namespace engine_test
