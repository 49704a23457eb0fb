// Pushes N seconds (60 by default) of 1080p60 H.264 access units and 48 kHz AAC frames in real
// time through the RTMP push module to a private nginx-rtmp and through a channel recorder to an
// MP4 file, then prints the CPU time of the whole process per second of media, and apart from it
// the share of the bench's own feeder thread (which reads nothing from a file but wakes for every
// unit and calls the two outputs' hand-overs) split into the outputs' hand-over, which is the
// engine's work, and the bench's pacing (its sleeps and clock reads, which the engine's encoder
// thread does not do this way), the bytes copied per unit (counted at the C library's copy
// functions) and the socket sends.
//
// With --vs-ffmpeg the same media, as an MP4 clip, goes through
//   ffmpeg -re -i clip.mp4 -map 0 -c copy -f flv rtmp://... -map 0 -c copy -f mp4 out.mp4
// against the same nginx, in pairs with the engine's run; the medians and the ratio of the whole
// processes are printed. Each side's figure holds its own pacing (the bench's feeder sleeps for
// every unit, ffmpeg's -re reader for every packet), so only the whole figures compare like with
// like; the engine's pacing is printed apart for information.
// Both sides are measured over the same steady window: N seconds of media from the moment their
// connections are up (for ffmpeg: once nginx records its stream), so neither side's start-up nor
// its closing of the files counts; ffmpeg's clip is longer by a lead that covers its start-up.
//
// Usage: output_bench [seconds] [--vs-ffmpeg] [--pairs N]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/bench/copy_counter.h"
#include "mediacore/outputs/record/record_channel.h"
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/bench_args.h"
#include "platform/testing/nginx_rtmp.h"

namespace {

using testing_support::Unit;
constexpr int kFps = 60;
// Media ffmpeg's clip holds beyond the measured window, for its start-up (seconds).
constexpr int kFfmpegLead = 8;

double seconds_of(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double process_cpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return seconds_of(u);
}

// CPU seconds of another process so far (utime + stime from /proc).
double other_cpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    size_t pos = close + 2;
    while (pos < text.size()) {
        const size_t space = text.find(' ', pos);
        fields.push_back(text.substr(pos, space - pos));
        if (space == std::string::npos) break;
        pos = space + 1;
    }
    if (fields.size() < 13) return 0;  // fields[11] utime, fields[12] stime (after the name)
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / sysconf(_SC_CLK_TCK);
}

// CPU seconds of the calling thread so far.
double thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Media {
    std::vector<Unit> units;
    std::vector<Unit> aac;
};

struct EngineRun {
    bool ok = false;
    double cpu_ms_per_s = 0;       // whole process
    double feeder_ms_per_s = 0;    // the bench's feeder thread, part of the whole process
    double handover_ms_per_s = 0;  // the outputs' hand-over on the feeder thread, part of it
    double nginx_ms_per_s = 0;     // nginx while receiving
    double copies_per_unit = 0;    // both outputs together, x unit size
    double sends_per_s = 0;
    double sends_per_video_unit = 0;  // total sends minus one per AAC frame, per video unit
    double avg_unit = 0;
    long long mp4_size = 0;
    unsigned mask = 0;
};

EngineRun run_engine(int seconds, const Media& media, testing_support::NginxRtmp& nginx,
                     const std::string& stream) {
    EngineRun run;
    testing_support::TempDir disk;
    rtmp_pusher_ctrl_init();
    rtmp_pusher_set_enable(1);
    const std::string url = nginx.url(stream);
    rtmp_pusher_all_url_config_change(url.c_str(), nullptr, nullptr, nullptr);
    if (!testing_support::wait_until([] { return rtmp_pusher_connection_count() == 1; })) {
        std::fprintf(stderr, "no RTMP connection\n");
        rtmp_pusher_ctrl_uninit();
        return run;
    }
    record_channel recorder;
    if (recorder.start(0, 1920, 1080, kFps, disk.path()) != RecordStart::Started) {
        std::fprintf(stderr, "recorder did not start\n");
        rtmp_pusher_ctrl_uninit();
        return run;
    }

    const uint64_t copied_before = copy_counter::bytes_copied();
    const uint64_t sends_before = copy_counter::send_calls();
    const double process_before = process_cpu();
    const double feeder_before = thread_cpu();
    const double nginx_before = other_cpu(nginx.pid());
    const auto start = std::chrono::steady_clock::now();
    uint64_t video_units = 0, video_bytes = 0, audio_frames = 0;
    double handover = 0;  // CPU seconds of the feeder thread inside the outputs' hand-over
    const uint64_t total_units = static_cast<uint64_t>(seconds) * kFps;
    while (video_units < total_units) {
        const auto video_due = start + std::chrono::microseconds(video_units * 1000000 / kFps);
        const auto audio_due =
            start + std::chrono::microseconds(audio_frames * 1024 * 1000000 / 48000);
        std::this_thread::sleep_until(std::min(video_due, audio_due));
        const auto now = std::chrono::steady_clock::now();
        const double handing_from = thread_cpu();
        if (video_due <= now) {
            const Unit& u = media.units[video_units % media.units.size()];
            rtmp_pusher_push_video(u.data(), static_cast<int>(u.size()));
            recorder.push_video(u.data(), static_cast<int>(u.size()));
            video_bytes += u.size();
            ++video_units;
        }
        if (audio_due <= now) {
            const Unit& f = media.aac[audio_frames % media.aac.size()];
            rtmp_pusher_push_audio(f.data(), static_cast<int>(f.size()));
            recorder.push_audio(f.data(), static_cast<int>(f.size()));
            ++audio_frames;
        }
        handover += thread_cpu() - handing_from;
    }
    const double feeder = thread_cpu() - feeder_before;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double process = process_cpu() - process_before;
    const double nginx_cpu = other_cpu(nginx.pid()) - nginx_before;
    const uint64_t copied = copy_counter::bytes_copied() - copied_before;
    const uint64_t sends = copy_counter::send_calls() - sends_before;
    run.mask = rtmp_pusher_connected_mask();
    recorder.stop();
    rtmp_pusher_ctrl_uninit();

    struct stat st {};
    stat(recorder.file_path().c_str(), &st);
    run.ok = true;
    run.mp4_size = static_cast<long long>(st.st_size);
    run.avg_unit = static_cast<double>(video_bytes) / video_units;
    run.cpu_ms_per_s = 1000.0 * process / seconds;
    run.feeder_ms_per_s = 1000.0 * feeder / seconds;
    run.handover_ms_per_s = 1000.0 * handover / seconds;
    run.nginx_ms_per_s = 1000.0 * nginx_cpu / seconds;
    run.copies_per_unit = static_cast<double>(copied) / video_bytes;
    run.sends_per_s = static_cast<double>(sends) / seconds;
    run.sends_per_video_unit =
        (static_cast<double>(sends) - static_cast<double>(audio_frames)) / video_units;
    return run;
}

// An MP4 clip of `seconds` of the same units and AAC frames, for ffmpeg's run.
bool make_clip(const Media& media, int seconds, const std::string& folder, std::string* clip) {
    const std::string video = folder + "/clip.h264", audio = folder + "/clip.aac";
    *clip = folder + "/clip.mp4";
    {
        std::ofstream v(video, std::ios::binary), a(audio, std::ios::binary);
        for (int i = 0; i < seconds * kFps; ++i) {
            const Unit& u = media.units[i % media.units.size()];
            v.write(reinterpret_cast<const char*>(u.data()),
                    static_cast<std::streamsize>(u.size()));
        }
        const int frames = seconds * 48000 / 1024 + 1;
        for (int i = 0; i < frames; ++i) {
            const Unit adts = testing_support::adts_wrap(media.aac[i % media.aac.size()]);
            a.write(reinterpret_cast<const char*>(adts.data()),
                    static_cast<std::streamsize>(adts.size()));
        }
    }
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -framerate 60 -i '" +
                                video + "' -i '" + audio + "' -map 0 -map 1 -c copy '" + *clip +
                                "'";
    int status = 0;
    testing_support::run_capture(command, &status);
    return status == 0;
}

struct FfmpegRun {
    bool ok = false;
    double cpu_ms_per_s = 0;   // over the steady window
    double outside_cpu_s = 0;  // start-up and closing, not counted
    double nginx_ms_per_s = 0;
};

// True once nginx records the stream: ffmpeg's connection is up and its first tags arrived.
bool stream_arrived(const std::string& recording) {
    struct stat st {};
    return stat(recording.c_str(), &st) == 0 && st.st_size > 13;  // past the FLV file header
}

FfmpegRun run_ffmpeg(int seconds, const std::string& clip, testing_support::NginxRtmp& nginx,
                     const std::string& stream, const std::string& out) {
    FfmpegRun run;
    const std::string url = nginx.url(stream);
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        execlp("ffmpeg", "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-i",
               clip.c_str(), "-map", "0", "-c", "copy", "-f", "flv", url.c_str(), "-map", "0", "-c",
               "copy", "-f", "mp4", "-y", out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    bool exited = false;
    auto gone = [&] {
        exited = exited || wait4(pid, &status, WNOHANG, &usage) == pid;
        return exited;
    };
    // The window opens when its stream reaches nginx, as the engine's opens once connected.
    const bool arrived = testing_support::wait_until(
        [&] { return gone() || stream_arrived(nginx.recording(stream)); },
        std::chrono::seconds(kFfmpegLead));
    double window_cpu = 0;
    if (arrived && !gone()) {
        const double cpu_before = other_cpu(pid);
        const double nginx_before = other_cpu(nginx.pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
        window_cpu = other_cpu(pid) - cpu_before;
        run.nginx_ms_per_s = 1000.0 * (other_cpu(nginx.pid()) - nginx_before) / seconds;
        // Still running at the window's end: the clip covered the whole window.
        run.ok = !gone();
    } else {
        std::fprintf(stderr, "ffmpeg's stream did not reach nginx within %d s\n", kFfmpegLead);
    }
    if (!exited) wait4(pid, &status, 0, &usage);
    run.ok = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpu_ms_per_s = 1000.0 * window_cpu / seconds;
    run.outside_cpu_s = seconds_of(usage) - window_cpu;
    return run;
}

// The feeder thread's CPU outside the outputs' hand-over: the bench's own pacing.
double pacing_ms_per_s(const EngineRun& r) {
    return r.feeder_ms_per_s - r.handover_ms_per_s;
}

void print_engine(const EngineRun& r, int seconds) {
    std::printf(
        "engine: %5.1f ms CPU per s of media (whole process; the bench's feeder thread %.1f of "
        "it: the outputs' hand-over %.1f, the bench's pacing %.1f; the other threads %.1f) | "
        "nginx %5.1f ms/s | copies %.2f x unit (both outputs) | %.0f "
        "sends/s, %.2f per video unit | mask %u, MP4 %lld bytes, avg unit %.0f bytes, %d s\n",
        r.cpu_ms_per_s, r.feeder_ms_per_s, r.handover_ms_per_s, pacing_ms_per_s(r),
        r.cpu_ms_per_s - r.feeder_ms_per_s, r.nginx_ms_per_s, r.copies_per_unit, r.sends_per_s,
        r.sends_per_video_unit, r.mask, r.mp4_size, r.avg_unit, seconds);
}

}  // namespace

int main(int argc, char** argv) {
    using testing_support::bench_number;
    constexpr const char* kUsage = "usage: output_bench [seconds] [--vs-ffmpeg] [--pairs N]";
    if (testing_support::bench_help_asked(argc, argv, kUsage)) return 0;
    int seconds = 60, pairs = 3;
    bool vs_ffmpeg = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--vs-ffmpeg") == 0) {
            vs_ffmpeg = true;
        } else if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc) {
            if (!bench_number(argv[++i], 1, pairs, kUsage)) return 2;
        } else if (!bench_number(argv[i], 1, seconds, kUsage)) {
            return 2;
        }
    }
    if (!vs_ffmpeg) pairs = 1;
    std::fprintf(stderr, "making 2 s of 1080p60 test units...\n");
    Media media;
    media.units =
        testing_support::make_h264_units(1920, 1080, kFps, 2 * kFps, kFps, "high", 8000000);
    media.aac = testing_support::make_aac_frames(1000, 94);
    if (media.units.empty() || media.aac.empty()) {
        std::fprintf(stderr, "no test media (libx264 missing?)\n");
        return 1;
    }
    testing_support::NginxRtmp nginx;
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx with the RTMP module did not start\n");
        return 1;
    }
    testing_support::TempDir work;
    std::string clip;
    if (vs_ffmpeg && !make_clip(media, seconds + kFfmpegLead, work.path(), &clip)) {
        std::fprintf(stderr, "could not make the clip for ffmpeg\n");
        return 1;
    }

    std::vector<double> engine_cpu, feeder_cpu, pacing_cpu, ffmpeg_cpu, ffmpeg_outside, ratio,
        nginx_ratio, copies, sends_unit;
    for (int pair = 0; pair < pairs; ++pair) {
        const EngineRun e = run_engine(seconds, media, nginx, "engine" + std::to_string(pair));
        if (!e.ok) return 1;
        print_engine(e, seconds);
        engine_cpu.push_back(e.cpu_ms_per_s);
        feeder_cpu.push_back(e.feeder_ms_per_s);
        pacing_cpu.push_back(pacing_ms_per_s(e));
        copies.push_back(e.copies_per_unit / 2);
        sends_unit.push_back(e.sends_per_video_unit);
        if (!vs_ffmpeg) continue;
        const FfmpegRun f = run_ffmpeg(seconds, clip, nginx, "ffmpeg" + std::to_string(pair),
                                       work.path() + "/out.mp4");
        if (!f.ok) {
            std::fprintf(stderr, "the ffmpeg run failed\n");
            return 1;
        }
        ffmpeg_cpu.push_back(f.cpu_ms_per_s);
        ffmpeg_outside.push_back(f.outside_cpu_s);
        ratio.push_back(e.cpu_ms_per_s / f.cpu_ms_per_s);
        nginx_ratio.push_back(e.nginx_ms_per_s / f.nginx_ms_per_s);
        std::printf(
            "ffmpeg: %5.1f ms CPU per s of media over the same window (start-up and closing, not "
            "counted: %.2f s) | nginx %5.1f ms/s | engine/ffmpeg %.2f\n",
            f.cpu_ms_per_s, f.outside_cpu_s, f.nginx_ms_per_s, ratio.back());
    }
    nginx.stop();

    std::printf(
        "median engine CPU: %.1f ms per s of media (the feeder thread %.1f of it, the bench's "
        "pacing %.1f); copies per "
        "unit per output %.2f (user-space copies of %zu bytes or more; about 2.95 expected: RTMP "
        "2, recording 3.9); sends per video unit %.2f\n",
        median(engine_cpu), median(feeder_cpu), median(pacing_cpu), median(copies),
        copy_counter::kFloorBytes, median(sends_unit));
    if (vs_ffmpeg)
        std::printf(
            "median ffmpeg CPU: %.1f ms per s (start-up and closing apart: %.2f s); engine/ffmpeg "
            "%.2f (%.2f-%.2f), whole processes, each with its own pacing; nginx receiving from "
            "us / from ffmpeg %.2f (%d pairs)\n",
            median(ffmpeg_cpu), median(ffmpeg_outside), median(ratio),
            *std::min_element(ratio.begin(), ratio.end()),
            *std::max_element(ratio.begin(), ratio.end()), median(nginx_ratio), pairs);
    return 0;
}
