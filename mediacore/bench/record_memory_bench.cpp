// Memory of one channel recorder over a long recording: pushes N seconds (600 by default) of
// H.264 access units with their picture clock and 48 kHz AAC frames in real time into a recorder
// writing an MP4 file, and prints the process's resident memory after the first minute and at
// the end, with the growth between them and per recorded minute.
//
// Usage: record_memory_bench [seconds] [WxH] [fps]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/outputs/h264/unit_clock.h"
#include "mediacore/outputs/record/record_channel.h"
#include "mediacore/outputs/record/record_mp4_ffmpeg.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/bench_args.h"
#include "platform/testing/sandbox.h"

namespace {

// Resident set size in KiB (VmRSS of /proc/self/status).
long rss_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using testing_support::bench_number;
    constexpr const char* kUsage = "usage: record_memory_bench [seconds >= 70] [WxH] [fps]";
    if (testing_support::bench_help_asked(argc, argv, kUsage)) return 0;
    int seconds = 600;
    int width = 1280, height = 720;
    int fps = 30;
    char rest = 0;
    if (argc > 4 || (argc > 1 && !bench_number(argv[1], 70, seconds, kUsage)) ||
        (argc > 3 && !bench_number(argv[3], 1, fps, kUsage)))
        return 2;
    if (argc > 2 && (std::sscanf(argv[2], "%dx%d%c", &width, &height, &rest) != 2 || width <= 0 ||
                     height <= 0)) {
        std::fprintf(stderr, "not a size WxH: '%s'\n%s\n", argv[2], kUsage);
        return 2;
    }
    // Ten seconds of pictures (a key unit every second), looped; every unit is a new copy.
    const auto units =
        testing_support::make_h264_units(width, height, fps, fps * 10, fps, "high", 4000000);
    const auto aac = testing_support::make_aac_frames(1000, 10 * 48000 / 1024);
    testing_support::TempDir dir;
    record_mp4_set_close_wait_ms(10);
    record_channel recorder;
    if (recorder.start(0, width, height, fps, dir.path()) != RecordStart::Started) {
        std::fprintf(stderr, "the recorder did not start in %s\n", dir.path().c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    UnitClock clock;
    clock.rate_num = static_cast<uint32_t>(fps);
    clock.rate_den = 1;
    const int64_t origin = unit_clock_now();
    long after_minute = 0;
    size_t v = 0, a = 0;
    for (;;) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (ms >= seconds * 1000.0) break;
        if (!after_minute && ms >= 60000) after_minute = rss_kib();
        while (v * 1000.0 / fps <= ms) {
            clock.picture = v;
            clock.time = origin + static_cast<int64_t>(v) * kUnitClockHz / fps;
            const auto& unit = units[v % units.size()];
            recorder.push_video(unit.data(), static_cast<int>(unit.size()), &clock);
            ++v;
        }
        while (a * 1024 * 1000.0 / 48000 <= ms) {
            const auto& frame = aac[a % aac.size()];
            recorder.push_audio(frame.data(), static_cast<int>(frame.size()));
            ++a;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const long at_end = rss_kib();
    const std::string file = recorder.file_path();
    recorder.stop();
    const double minutes = (seconds - 60) / 60.0;
    std::printf("recorder %dx%d@%d, %d s, %zu units, %zu AAC frames into %s\n", width, height, fps,
                seconds, v, a, file.c_str());
    std::printf(
        "RSS after 1 min: %ld KiB, at the end: %ld KiB, growth %ld KiB (%.1f KiB per "
        "recorded minute)\n",
        after_minute, at_end, at_end - after_minute, (at_end - after_minute) / minutes);
    const std::string probe = testing_support::run_capture(
        "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file + "'");
    std::printf("ffprobe duration of the file: %s", probe.c_str());
    return 0;
}
