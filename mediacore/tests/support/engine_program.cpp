/*
 * Copies the built engine into a sandbox, starts the optional logic peer and then the engine, and
 * sends the output of each to a file there. The constructor does all the work: it returns at the
 * first step that fails, leaving the reason in the failure text, and does not wait for the engine
 * to be ready to answer. Stopping takes the engine first and the peer second, and the destructor
 * does the same.
 */
#include "mediacore/tests/support/engine_program.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace engine_test {

EngineProgram::EngineProgram(const testing_support::SandboxRoot& root, const EnginePorts& ports,
                             const EngineOptions& options) {
    const std::string built = testing_support::build_dir() + "/bin/mediacore";
    if (access(built.c_str(), X_OK) != 0) {
        failure_ = "not built: " + built;
        return;
    }
    if (!options.bare_root) {
        root.write("tmp/.keep", "");
        root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
    }
    const std::string program = root.path() + "/" + testing_support::unique_program_name("mc-test");
    // With an error code the copy reports trouble, such as a target that already exists, instead
    // of throwing out of the constructor.
    std::error_code error;
    std::filesystem::copy_file(built, program, error);
    if (error || chmod(program.c_str(), 0755) != 0) {
        failure_ = "cannot copy " + built + " to " + program;
        return;
    }
    const testing_support::EnvList env = {
        {"PEMO_DEVICE_ROOT", root.path()},
        {"PEMO_PORT_9999", std::to_string(ports.supervisor)},
        {"PEMO_PORT_10000", std::to_string(ports.command)},
    };
    if (options.logic_peer) {
        root.write("dev/hwcodecIP", "");
        // Absolute: the peer starts in the sandbox, where a relative build folder means nothing.
        const std::string peer =
            std::filesystem::absolute(testing_support::build_dir() + "/bin/logic_peer").string();
        if (!peer_.start({peer, "--rate", std::to_string(options.peer_rate)}, env,
                         root.path() + "/logic-peer-output.txt", root.path())) {
            failure_ = "cannot start " + peer;
            return;
        }
    }
    const std::string workdir = options.workdir.empty() ? root.path() : options.workdir;
    // These extra settings reach the engine alone; the peer was started above with the plain list.
    testing_support::EnvList engine_env = env;
    engine_env.insert(engine_env.end(), options.engine_env.begin(), options.engine_env.end());
    if (!child_.start({program}, engine_env, root.path() + "/engine-output.txt", workdir))
        failure_ = "cannot start " + program;
}

EngineProgram::~EngineProgram() {
    stop();
}

void EngineProgram::stop() {
    child_.stop();
    // The check matters: without a peer the pid is 0, and kill(0, ...) would signal the test's own
    // process group.
    if (peer_.running()) {
        kill(peer_.pid(), SIGTERM);
        peer_.wait_exit(std::chrono::seconds(10));
    }
    peer_.stop();
}

}  // namespace engine_test
