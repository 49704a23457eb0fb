/*
 * Captures the pipeline's whole output in memory first, so a command that could not start leaves
 * the old file untouched.
 */
#include "common/command_output_file.h"

#include "common/atomic_write.h"
#include "platform/host_paths.h"

bool command_output_to_file(const std::string& pipeline, const std::string& path,
                            host::Sandbox policy, int* error) {
    bool started = false;
    const std::string output = host::shell_capture(pipeline, &started, policy);
    if (error) *error = 0;
    if (!started) return false;
    // Nothing ran, so writing now would replace the file with output no command produced.
    if (!host::on_device() && policy == host::Sandbox::Record) return true;
    return atomic_write(path, output.data(), output.size(), error);
}
