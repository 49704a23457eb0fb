// Shared by the engine's fuzz targets: a private device root below /tmp, so that whatever a target
// writes (settings files, logs) stays out of the host.
#pragma once

#include <stddef.h>
#include <stdlib.h>

#include <string>

#include "platform/host_paths.h"

inline const std::string& fuzz_device_root() {
    static const std::string root = [] {
        char path[] = "/tmp/mediacore-fuzz-XXXXXX";
        const char* made = mkdtemp(path);
        const std::string folder = made ? made : "/tmp/mediacore-fuzz";
        host::set_device_root(folder);
        return folder;
    }();
    return root;
}

// The suppressions next to this file (see ubsan.supp), found through this header's own path. It
// runs before the C library is ready, so it copies by hand.
extern "C" __attribute__((no_sanitize("address", "undefined", "coverage"))) const char*
__ubsan_default_options() {
    static char options[4096];
    const char kKey[] = "suppressions=";
    const char kName[] = "/ubsan.supp";
    size_t at = 0, slash = 0;
    for (size_t i = 0; __FILE__[i]; ++i)
        if (__FILE__[i] == '/') slash = i;
    for (size_t i = 0; kKey[i]; ++i)
        options[at++] = kKey[i];
    for (size_t i = 0; i < slash && at < sizeof options - sizeof kName; ++i)
        options[at++] = __FILE__[i];
    for (size_t i = 0; kName[i]; ++i)
        options[at++] = kName[i];
    options[at] = '\0';
    return options;
}
