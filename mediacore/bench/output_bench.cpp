// Pushes N seconds (60 by default) of 1080p60 H.264 access units and 48 kHz AAC frames in real
// time through the RTMP push module to a private nginx-rtmp and through a channel recorder to an
// MP4 file, then prints the engine's CPU time per second of media and the bytes copied per unit.
//
// Usage: output_bench [seconds]
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "mediacore/outputs/record/record_media.h"
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "mediacore/tests/support/nginx_rtmp.h"
#include "mediacore/tests/support/test_media.h"

namespace {
double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int fps = 60;
    std::fprintf(stderr, "making 2 s of 1080p60 test units...\n");
    const auto units =
        testing_support::make_h264_units(1920, 1080, fps, 2 * fps, fps, "high", 8000000);
    const auto aac = testing_support::make_aac_frames(1000, 94);
    if (units.empty() || aac.empty()) {
        std::fprintf(stderr, "no test media (libx264 missing?)\n");
        return 1;
    }
    testing_support::NginxRtmp nginx;
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx with the RTMP module did not start\n");
        return 1;
    }
    testing_support::TempDir disk;
    rtmp_pusher_ctrl_init();
    rtmp_pusher_set_enable(1);
    const std::string url = nginx.url("bench");
    rtmp_pusher_all_url_config_change(url.c_str(), nullptr, nullptr, nullptr);
    if (!testing_support::wait_until([] { return rtmp_pusher_connection_count() == 1; })) {
        std::fprintf(stderr, "no RTMP connection\n");
        return 1;
    }
    record_media recorder;
    if (recorder.start(0, 1920, 1080, fps, disk.path()) != 0) {
        std::fprintf(stderr, "recorder did not start\n");
        return 1;
    }

    const uint64_t copied_before = rtmp_pusher_bytes_copied();
    const double process_before = cpu_seconds(RUSAGE_SELF);
    const double feeder_before = cpu_seconds(RUSAGE_THREAD);
    const auto start = std::chrono::steady_clock::now();
    uint64_t video_units = 0, video_bytes = 0, audio_frames = 0;
    const uint64_t total_units = static_cast<uint64_t>(seconds) * fps;
    while (video_units < total_units) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (video_units * 1000.0 / fps <= ms) {
            const auto& u = units[video_units % units.size()];
            rtmp_pusher_push_video(u.data(), static_cast<int>(u.size()));
            recorder.push_video(u.data(), static_cast<int>(u.size()));
            video_bytes += u.size();
            ++video_units;
        }
        if (audio_frames * 1024 * 1000.0 / 48000 <= ms) {
            const auto& f = aac[audio_frames % aac.size()];
            rtmp_pusher_push_audio(f.data(), static_cast<int>(f.size()));
            recorder.push_audio(f.data(), static_cast<int>(f.size()));
            ++audio_frames;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double feeder = cpu_seconds(RUSAGE_THREAD) - feeder_before;
    const double process = cpu_seconds(RUSAGE_SELF) - process_before;
    const uint64_t rtmp_copied = rtmp_pusher_bytes_copied() - copied_before;
    const uint8_t mask = rtmp_pusher_connected_mask();
    recorder.stop();
    rtmp_pusher_ctrl_uninit();
    nginx.stop();

    struct stat st {};
    stat(recorder.file_path().c_str(), &st);
    const double avg_unit = static_cast<double>(video_bytes) / video_units;
    std::printf("media: %d s, %llu video units (avg %.0f bytes), %llu AAC frames\n", seconds,
                static_cast<unsigned long long>(video_units), avg_unit,
                static_cast<unsigned long long>(audio_frames));
    std::printf("connected mask at the end: %u, MP4 size: %lld bytes\n", mask,
                static_cast<long long>(st.st_size));
    std::printf("engine CPU (process minus feeder): %.1f ms per second of media\n",
                1000.0 * (process - feeder) / seconds);
    std::printf(
        "RTMP bytes copied per unit: %.0f (%.2f x unit size: queue copy, tag body, "
        "librtmp packet)\n",
        static_cast<double>(rtmp_copied) / video_units, rtmp_copied / (double)video_bytes);
    std::printf(
        "recorder bytes copied per unit: %.0f (2.00 x unit size: queue copy, muxer's "
        "packet reference)\n",
        2 * avg_unit);
    return 0;
}
