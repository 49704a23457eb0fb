// Runs the RTSP server outputs for a few seconds and hands them libx264 video and a 1 kHz AAC
// tone, as the encoder output hook and the audio capture would. The server stand-in writes what
// it was given below <device root>/tmp/rtsp-out/live/<name>/ (video.h264, audio.aac).
//
//   rtsp_demo --name NAME --seconds N
//
// The port is 8554, PEMO_PORT_8554 or PEMO_PORT_BASE plus its place; the exit code is 1 when the
// server could not listen, 2 for a bad command line or a bad port setting.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "mediacore/outputs/rtsp/rtsp_server.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/device_root.h"
#include "platform/port_settings.h"
#include "platform/xop/xop_sim.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
    // A mistyped port setting must not serve on another port: another appliance may hold it.
    if (!host::port_settings_usable("rtsp_demo")) return 2;
    // Off the device only a device root of its own keeps this off the PC's own files.
    if (!host::device_root_usable("rtsp_demo")) return 2;
    std::string name;
    int seconds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--name")
            name = argv[i + 1];
        else if (arg == "--seconds")
            seconds = std::atoi(argv[i + 1]);
        else
            seconds = -1;
    }
    if (name.empty() || seconds <= 0 || seconds > 3600 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: rtsp_demo --name NAME --seconds N\n");
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    constexpr int kFps = 30, kWidth = 1280, kHeight = 720;
    const auto units =
        testing_support::make_h264_units(kWidth, kHeight, kFps, seconds * kFps, kFps);
    const auto frames = testing_support::make_aac_frames(1000.0, (seconds * 48000 + 1023) / 1024);
    if (units.empty() || frames.empty()) {
        std::fprintf(stderr, "rtsp_demo: could not make the test media (libx264, AAC)\n");
        return 1;
    }
    auto server = std::async(std::launch::async,
                             [&] { return rtsp_server_init(name.c_str(), "", true, false); });
    // Running, or the listen failed and the server returned.
    while (!rtsp_server_is_running() &&
           server.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    }
    if (server.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return 1;

    const auto start = std::chrono::steady_clock::now();
    size_t v = 0, a = 0;
    while (v < units.size() || a < frames.size()) {
        const double video_at = v < units.size() ? static_cast<double>(v) / kFps : 1e18;
        const double audio_at = a < frames.size() ? a * 1024.0 / 48000.0 : 1e18;
        const double next = std::min(video_at, audio_at);
        std::this_thread::sleep_until(start +
                                      std::chrono::microseconds(static_cast<int64_t>(next * 1e6)));
        if (video_at <= audio_at) {
            const auto& u = units[v++];
            rtsp_push_main_video(u.data(), static_cast<int>(u.size()), kWidth, kHeight);
        } else {
            const auto& f = frames[a++];
            rtsp_push_audio(f.data(), static_cast<int>(f.size()));
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((xop_sim::pushed_count(0) < units.size() || xop_sim::pushed_count(1) < frames.size()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool sent_all =
        xop_sim::pushed_count(0) >= units.size() && xop_sim::pushed_count(1) >= frames.size();
    rtsp_server_stop();
    server.wait();
    std::printf("rtsp_demo: %zu access units and %zu AAC frames on live/%s%s; dump in %s\n",
                units.size(), frames.size(), name.c_str(), sent_all ? "" : " (not all sent)",
                xop_sim::dump_folder("live/" + name).c_str());
    return sent_all ? 0 : 1;
}
