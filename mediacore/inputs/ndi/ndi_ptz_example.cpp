/*
 * Runs one blocking session: it lists sources, builds a receiver on the one at kSourceIndex, then
 * polls that receiver until the deadline. Both loops test g_exit between library calls, so a
 * SIGINT takes effect once the current wait returns, after at most kSourceWaitMs or
 * kCaptureWaitMs. Each failure return first releases what was created before it, and the signal
 * scope puts the old handler back on every path that installed it.
 */
#include "mediacore/inputs/ndi/ndi_ptz_example.h"

#include <signal.h>

#include <atomic>
#include <chrono>

#include "mediacore/runtime/console.h"
#include "platform/ndi/ndi_lib.h"

namespace {

constexpr uint32_t kSourceWaitMs = 5000;
constexpr uint32_t kCaptureWaitMs = 1000;
// The example receives the third source; it waits until there is one, never reading past the list.
constexpr uint32_t kSourceIndex = 2;
constexpr float kPresetPan = -0.1f;
constexpr float kPresetTilt = 0.5f;
constexpr float kPresetZoom = 0.0f;

std::atomic<bool> g_exit{false};

void on_sigint(int) {
    g_exit = true;
}

// The SIGINT handler for the length of the call.
struct SigintScope {
    struct sigaction previous {};
    SigintScope() {
        // Cleared before the handler goes in, so a SIGINT from an earlier call does not end this
        // one at once.
        g_exit = false;
        struct sigaction action {};
        action.sa_handler = on_sigint;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous);
    }
    ~SigintScope() { sigaction(SIGINT, &previous, nullptr); }
};

}  // namespace

int ndi_ptz_receiver_example(int watch_seconds) {
    if (!NDIlib_initialize()) {
        console_print("Cannot run NDI.\n");
        return -1;
    }
    SigintScope sigint;
    NDIlib_find_instance_t finder = NDIlib_find_create_v3(nullptr);
    if (!finder) {
        NDIlib_destroy();
        return -1;
    }
    uint32_t count = 0;
    const NDIlib_source_t* sources = nullptr;
    while (!g_exit && count <= kSourceIndex) {
        NDIlib_find_wait_for_sources(finder, kSourceWaitMs);
        sources = NDIlib_find_get_current_sources(finder, &count);
        // A null list must count as empty, or the loop could end and the code below would index a
        // null pointer.
        if (!sources) count = 0;
    }
    // Only g_exit can end the loop above with too few sources.
    if (count <= kSourceIndex) {
        NDIlib_find_destroy(finder);
        NDIlib_destroy();
        return -1;
    }
    console_print("no_sources=%d\n", static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i)
        console_print("p_sources[%d].name=%s\n", static_cast<int>(i),
                      sources[i].p_ndi_name ? sources[i].p_ndi_name : "");

    NDIlib_recv_create_v3_t settings;
    settings.source_to_connect_to = sources[kSourceIndex];
    settings.p_ndi_recv_name = "Example PTZ Receiver";
    NDIlib_recv_instance_t receiver = NDIlib_recv_create_v4(&settings, nullptr);
    NDIlib_find_destroy(finder);  // the receiver keeps its source
    if (!receiver) {
        NDIlib_destroy();
        return -1;
    }
    // A watch time of zero or less skips the loop and still returns 0.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(watch_seconds);
    while (!g_exit && std::chrono::steady_clock::now() < end) {
        // With null frame pointers no frame is handed over, so there is nothing to free here.
        if (NDIlib_recv_capture_v2(receiver, nullptr, nullptr, nullptr, kCaptureWaitMs) !=
            NDIlib_frame_type_status_change)
            continue;
        if (!NDIlib_recv_ptz_is_supported(receiver)) continue;
        console_print("This source supports PTZ functionality. Moving to preset #3.\n");
        int retf = NDIlib_recv_ptz_pan_tilt(receiver, kPresetPan, kPresetTilt);
        console_print("00 retf=%d\n", retf);
        retf = NDIlib_recv_ptz_zoom(receiver, kPresetZoom);
        console_print("11 retf=%d\n", retf);
    }
    NDIlib_recv_destroy(receiver);
    NDIlib_destroy();
    return 0;
}
