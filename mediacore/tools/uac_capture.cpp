// Runs the USB microphone capture on sound card CARD (below the device root) for a few seconds,
// with the real resampler and AAC encoder, and prints what reached the playback queue and the
// record channel.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/inputs/uac/uac_audio_ctrl.h"
#include "mediacore/inputs/uac/uac_capture_options.h"
#include "platform/device_root.h"
#include "platform/thread_start.h"

int main(int argc, char** argv) {
    // Off the device only a device root of its own keeps this off the PC's own files.
    if (!host::device_root_usable("uac_capture")) return 2;
    UacCaptureOptions options;
    std::string reason;
    if (!ParseUacCaptureOptions(std::vector<std::string>(argv, argv + argc), &options, &reason)) {
        fprintf(stderr, "%s\n", reason.c_str());
        return 2;
    }
    std::atomic<long> pcm_bytes{0}, aac_frames{0};
    UacAudioSinks sinks;
    sinks.push_pcm = [&](int, const uint8_t*, int length) { pcm_bytes += length; };
    sinks.push_audio = [&](int, const uint8_t*, int) {
        ++aac_frames;
        return 0;
    };
    uac_audio_ctrl ctrl;
    ctrl.set_sinks(sinks);
    ctrl.capture_running = 1;
    std::atomic<bool> ended{false};  // a card that cannot be opened ends the capture at once
    std::thread capture = host::thread_start([&] {
        ctrl.capture_thread(options.card);
        ended = true;
    });
    if (!capture.joinable()) return 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
    while (std::chrono::steady_clock::now() < until && !ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ctrl.capture_running = 0;
    capture.join();
    printf("pcm_bytes=%ld aac_frames=%ld\n", pcm_bytes.load(), aac_frames.load());
    return pcm_bytes > 0 ? 0 : 1;
}
