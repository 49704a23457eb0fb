/*
 * Decides whether a program may go on with its device root and, when it may not, prints one line
 * on standard error and returns false, leaving the exit to the caller.
 */
#include "platform/device_root.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace host {

bool device_root_usable(const char* program) {
    if (!root_missing()) return true;
    const char* set = std::getenv("PEMO_DEVICE_ROOT");
    // root_missing() also holds for a root that was set to "/" or resolves to it, so the text
    // tells that case apart from an unset or empty variable.
    const std::string what =
        set && *set ? std::string("PEMO_DEVICE_ROOT=") + set + " is this machine's own root"
                    : std::string("PEMO_DEVICE_ROOT is not set");
    std::fprintf(stderr,
                 "%s: %s and this is not the device: nothing started (scripts/run.sh runs the "
                 "appliance in sandbox/; or set PEMO_DEVICE_ROOT to a folder of its own)\n",
                 program, what.c_str());
    return false;
}

bool device_root_usable(const char* program, const std::string& folder) {
    if (device_build() || !folder_is_host_root(folder)) return true;
    std::fprintf(stderr,
                 "%s: the device root %s is this machine's own root and this is not the device: "
                 "nothing done (scripts/run.sh runs the appliance with PEMO_DEVICE_ROOT=sandbox: "
                 "give that folder)\n",
                 program, folder.c_str());
    return false;
}

}  // namespace host
