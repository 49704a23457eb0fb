// Shared by the engine's fuzz targets: a private device root below /tmp (the replay's root's own),
// so that whatever a target writes (settings files, logs) stays out of the host, and controllers
// that do nothing.
#pragma once

#include <stddef.h>
#include <stdlib.h>

#include <string>

#include "mediacore/commands/command_controllers.h"
#include "platform/host_paths.h"

inline const std::string& fuzz_device_root() {
    static const std::string root = [] {
        // Below the replay's own root when there is one (it goes with that root).
        const std::string base = host::device_path("/tmp") + "/mediacore-fuzz";
        std::string path = base + "-XXXXXX";
        const char* made = mkdtemp(path.data());
        const std::string folder = made ? made : base;
        host::set_device_root(folder);
        return folder;
    }();
    return root;
}

// Controllers that do nothing and report success, so that every handler runs to its answer.
inline CommandControllers fuzz_idle_controllers() {
    CommandControllers c;
    c.restart_main_channel = [] { return 0; };
    c.main_channel_running = [] { return true; };
    c.restart_layers = [] { return 0; };
    c.stop_encode = [] {};
    c.push_urls_change = [](const std::string&, const std::string&, const std::string&,
                            const std::string&) {};
    c.push_connected_mask = [] { return 0u; };
    c.ndi_push_restart = [] {};
    c.ndi_push_stop = [] {};
    c.ndi_tx_status = [] { return 1; };
    c.record_update = [](int, int, int, int, int, int) {};
    c.record_channel = [](int) { return RecordChannel{}; };
    c.start_record = [] { return RecordStart::Started; };
    c.stop_record = [] {};
    c.recording = [] { return false; };
    c.record_time = [] { return int64_t{0}; };
    c.audio_inputs_start = [] {};
    c.audio_inputs_stop = [] {};
    c.uvc_request_set = [](uint8_t, int32_t) {};
    c.uvc_request = [] { return uint8_t{0}; };
    c.uvc_running = [] { return uint8_t{0}; };
    c.uac_request_set = [](uint8_t, int32_t) {};
    c.decode_stop = [](int) {};
    c.ndi_start = [](int, const std::string&, const std::string&) {};
    c.ndi_stop = [](int) {};
    c.ndi_find_sources = [](int) { return std::vector<NdiFoundSource>{}; };
    c.save_settings = [] { return 0; };  // nothing written: the fuzzer runs fast
    return c;
}

// The suppressions next to this file (see ubsan.supp), found through this header's own path. It
// runs before the C library is ready, so it copies by hand.
#if defined(__clang__)
#define FUZZ_SANDBOX_NO_SANITIZE no_sanitize("address", "undefined", "coverage")
#else  // gcc has no coverage sanitizer to turn off
#define FUZZ_SANDBOX_NO_SANITIZE no_sanitize("address", "undefined")
#endif
extern "C" __attribute__((weak, FUZZ_SANDBOX_NO_SANITIZE)) const char* __ubsan_default_options() {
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
