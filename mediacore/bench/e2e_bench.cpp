// End-to-end benchmark, like against like. The engine program with the simulated logic encodes the
// programme (the logic peer's numbered moving pattern and its 1 kHz tone) and sends it to a
// private nginx-rtmp and to a recording on a sandbox USB disk. The reference is one ffmpeg process
// encoding the same pattern, drawn by the same code and fed raw through a pipe, and a 1 kHz tone,
// with the stand-in's libx264 settings (x264_reference.h) and AAC at the engine's rate, into the
// same two outputs (an FLV push to the same nginx and an MP4 file). Each side is paced in real
// time; the CPU seconds of each side (engine: mediacore + logic_peer; reference: ffmpeg + the
// pattern writer) are taken per second of media encoded, with the machine's load. Wake-ups (the
// voluntary context switches: sleeps ended) are counted alike: for each side its main program and
// its picture source, over the same window.
//
// Usage: e2e_bench [seconds] [--size WxH] [--fps N] [--kbps N] [--pairs N]
//                  [--side both|engine|reference]
//   seconds: media per run (default 60); pairs: engine/reference runs, alternated (default 1).
//   PEMO_VCU_PRESET and PEMO_VCU_THREADS apply to both sides.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/bench/x264_reference.h"
#include "mediacore/tests/support/engine_link.h"
#include "platform/logic_peer/picture_pattern.h"
#include "platform/port_settings.h"
#include "platform/testing/bench_args.h"
#include "platform/testing/bench_measures.h"
#include "platform/testing/child_process.h"
#include "platform/testing/nginx_rtmp.h"
#include "platform/testing/sandbox.h"
#include "platform/vcu/kit_encoder.h"

namespace {

constexpr int kAacKbps = 96;  // the engine's AAC: 48 kbit/s per channel, stereo
constexpr const char* kPatternWriter = "--write-pattern";

struct Options {
    int seconds = 60;
    bench::X264Channel channel;
    int pairs = 1;
    bool engine = true;
    bool reference = true;
};

// What one side spent over a window of wall time, and how many pictures it encoded meanwhile.
struct SideFigures {
    double cpu_main = 0;       // mediacore, or ffmpeg
    double cpu_source = 0;     // logic_peer, or the pattern writer
    double window = 0;         // wall seconds over which the CPU was taken
    double rate = 0;           // pictures encoded per wall second
    long pictures = 0;         // in the side's recording
    long wake_ups = 0;         // of the main program over the window (sleeps ended)
    long source_wake_ups = 0;  // of the picture source (logic_peer, or the pattern writer)
    // The engine's, per thread over the window, and the part of the codec library's own threads.
    std::vector<std::pair<std::string, long>> thread_wake_ups;
    long codec_wake_ups = 0;
    double load_start = 0, load_end = 0;

    // CPU seconds per second of media at `fps`: per picture encoded, times `fps`.
    double per_media_second(double cpu, int fps) const {
        return rate > 0 && window > 0 ? cpu / window * fps / rate : 0;
    }
    double total(int fps) const { return per_media_second(cpu_main + cpu_source, fps); }
    // The side's voluntary wake-ups per wall second: main program and picture source.
    double wake_ups_per_s() const { return window > 0 ? (wake_ups + source_wake_ups) / window : 0; }
    // The main program's alone.
    double main_wake_ups_per_s() const { return window > 0 ? wake_ups / window : 0; }
};

double load_now() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

// The pattern writer of the reference: the logic peer's pictures, one after another, to standard
// output until the reader goes away.
int write_pattern(const char* size) {
    int w = 0, h = 0;
    if (std::sscanf(size, "%dx%d", &w, &h) != 2 || w < logic_peer::kPatternMinWidth ||
        h < logic_peer::kPatternMinHeight || w % 2 || h % 2)
        return 2;
    signal(SIGPIPE, SIG_IGN);
    std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 3 / 2);
    for (uint32_t sequence = 0;; ++sequence) {
        logic_peer::draw_pattern_nv12(picture.data(), w, picture.data() + size_t(w) * h, w, w, h,
                                      sequence);
        for (size_t done = 0; done < picture.size();) {
            const ssize_t n = write(1, picture.data() + done, picture.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return 0;
            done += static_cast<size_t>(n);
        }
    }
}

pid_t spawn(const std::vector<std::string>& args, int in_fd, int out_fd) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (in_fd >= 0) dup2(in_fd, 0);
        if (out_fd >= 0) dup2(out_fd, 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for a child; its CPU seconds (and its sleeps, when asked) and whether it ended with
// status 0.
// The codec library's worker threads carry its name (the codec names them so when it opens); the
// same threads work in ffmpeg's libx264, so they are shown apart from the engine's own.
bool codec_library_thread(const std::string& thread) {
    const std::string name = thread.substr(thread.find(' ') + 1);
    return name.rfind("x264", 0) == 0 || name.rfind("x265", 0) == 0;
}

bool wait_child(pid_t pid, double* cpu, long* wake_ups = nullptr) {
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return false;
    *cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (wake_ups) *wake_ups = usage.ru_nvcsw;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The video of a media file, by ffprobe: its packets and the seconds its time line spans (pictures
// the engine could not take leave gaps in it). False when it cannot be read.
// What a program prints on its standard output; false when it cannot start or fails.
bool output_of(const std::vector<std::string>& args, std::string* text) {
    int out[2];
    if (pipe(out) != 0) return false;
    const pid_t pid = spawn(args, -1, out[1]);
    close(out[1]);
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text->append(buf, static_cast<size_t>(n));
    close(out[0]);
    double cpu = 0;
    return wait_child(pid, &cpu);
}

bool probe_video(const std::string& path, long* packets, double* seconds) {
    std::string text;
    if (!output_of(
            {"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
             "stream=nb_read_packets,duration", "-of", "default=nw=1", path},
            &text))
        return false;
    const size_t p = text.find("nb_read_packets="), d = text.find("duration=");
    if (p == std::string::npos || d == std::string::npos) return false;
    *packets = std::atol(text.c_str() + p + 16);
    *seconds = std::atof(text.c_str() + d + 9);
    return *packets > 0 && *seconds > 0;
}

// Names of the streams of a media file, as "h264,aac".
std::string stream_names(const std::string& path) {
    std::string text;
    output_of(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", path},
        &text);
    std::replace(text.begin(), text.end(), '\n', ',');
    while (!text.empty() && text.back() == ',')
        text.pop_back();
    return text;
}

std::string first_file_in(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file()) return entry.path().string();
    return "";
}

// The folder of this program (the programs start in the sandbox, so the path is absolute).
std::string bin_dir() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool run_engine(const Options& o, testing_support::NginxRtmp& nginx, SideFigures* f) {
    const bench::X264Channel& c = o.channel;
    testing_support::SandboxRoot root;
    root.write("run/media/udisk-mmcblk0p1/config/common.json",
               R"({"wight":)" + std::to_string(c.width) + R"(,"height":)" +
                   std::to_string(c.height) + R"(,"fps":)" + std::to_string(c.fps) +
                   R"(,"BitRate":)" + std::to_string(c.kbps) + "}");
    root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
    root.write("tmp/.keep", "");
    root.write("dev/hwcodecIP", "");
    root.write("sys/block/sda/size", "1000\n");
    root.write("etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
    root.write("run/media/udisk-sda1/.keep", "");
    const int command_port = testing_support::free_udp_port();
    const testing_support::EnvList env = {
        {"PEMO_DEVICE_ROOT", root.path()},
        {"PEMO_PORT_9999", std::to_string(testing_support::free_tcp_port())},
        {"PEMO_PORT_10000", std::to_string(command_port)},
    };
    const std::string bin = bin_dir();
    testing_support::ChildProcess peer, engine;
    if (!peer.start({bin + "/logic_peer", "--rate", std::to_string(c.fps)}, env,
                    root.path() + "/peer.txt", root.path()) ||
        !engine.start({bin + "/mediacore"}, env, root.path() + "/engine.txt", root.path())) {
        std::fprintf(stderr, "cannot start logic_peer or mediacore from %s\n", bin.c_str());
        return false;
    }
    engine_test::PanelLink link(command_port);
    LinkFrame frame{};
    std::string json;
    auto acknowledged = [&](uint8_t code, uint8_t sub, const std::string& request) {
        for (int i = 0; i < 30; ++i) {
            link.send_json(0xE0, code, sub, request);
            if (link.answer(frame, json, 10) && json.find(R"("code":"0")") != std::string::npos)
                return true;
        }
        std::fprintf(stderr, "not acknowledged: %s\n%s\n", request.c_str(), json.c_str());
        return false;
    };
    const std::string urls = R"({"deviceData":[{"url":")" + nginx.url("engine") +
                             R"(","status":1},{"url":"rtmp://","status":0},)"
                             R"({"url":"rtmp://","status":0},{"url":"rtmp://","status":0}]})";
    if (!acknowledged(0x01, 0x06, urls) ||
        !acknowledged(0x01, 0x05, R"({"ispush":true,"language":1})")) {
        std::fprintf(stderr, "engine output:\n%s\n", engine.output().c_str());
        return false;
    }
    // The recording's span is the measured one: its pictures are those encoded meanwhile.
    f->load_start = load_now();
    if (!acknowledged(0x08, 0x01, R"({"language":1,"isStart":true})")) return false;
    const double engine_start = testing_support::cpu_seconds_of(engine.pid());
    const auto engine_wakes = testing_support::thread_wake_ups(engine.pid());
    const auto peer_wakes = testing_support::thread_wake_ups(peer.pid());
    const double peer_start = testing_support::cpu_seconds_of(peer.pid());
    const auto start = std::chrono::steady_clock::now();
    std::fprintf(stderr, "engine: %dx%d@%d for %d s (mediacore pid %d, logic_peer pid %d)\n",
                 c.width, c.height, c.fps, o.seconds, engine.pid(), peer.pid());
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    // Before the stop: the recorder's threads end with it and take their counts along.
    f->thread_wake_ups = testing_support::wake_ups_since(
        engine_wakes, testing_support::thread_wake_ups(engine.pid()));
    const auto peer_threads =
        testing_support::wake_ups_since(peer_wakes, testing_support::thread_wake_ups(peer.pid()));
    const double wake_window =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool stopped = acknowledged(0x08, 0x01, R"({"language":1,"isStart":false})");
    f->cpu_main = testing_support::cpu_seconds_of(engine.pid()) - engine_start;
    f->cpu_source = testing_support::cpu_seconds_of(peer.pid()) - peer_start;
    f->window = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f->load_end = load_now();
    // Counted over the same window as the CPU, so that the two sides compare.
    for (auto& thread : f->thread_wake_ups) {
        thread.second = std::lround(thread.second * f->window / wake_window);
        f->wake_ups += thread.second;
        if (codec_library_thread(thread.first)) f->codec_wake_ups += thread.second;
    }
    for (const auto& thread : peer_threads)
        f->source_wake_ups += std::lround(thread.second * f->window / wake_window);
    acknowledged(0x01, 0x05, R"({"ispush":false,"language":1})");
    engine.stop();
    peer.stop();
    const std::string recording =
        first_file_in(root.path() + "/run/media/udisk-sda1/pemo-dax/record");
    double span = 0;
    if (!stopped || recording.empty() || !probe_video(recording, &f->pictures, &span)) {
        std::fprintf(stderr, "engine: no readable recording\n%s\n", engine.output().c_str());
        return false;
    }
    f->rate = f->pictures / span;
    std::fprintf(stderr, "engine recording: %s, %ld pictures\n", stream_names(recording).c_str(),
                 f->pictures);
    return true;
}

bool run_reference(const Options& o, testing_support::NginxRtmp& nginx, SideFigures* f) {
    const bench::X264Channel& c = o.channel;
    testing_support::TempDir dir;
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    int feed[2];
    if (pipe(feed) != 0) return false;
    fcntl(feed[0], F_SETFD, FD_CLOEXEC);
    fcntl(feed[1], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> args = {"ffmpeg",
                                     "-nostdin",
                                     "-v",
                                     "error",
                                     "-re",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "nv12",
                                     "-video_size",
                                     size,
                                     "-framerate",
                                     std::to_string(c.fps),
                                     "-i",
                                     "pipe:0",
                                     "-re",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=frequency=1000:sample_rate=48000",
                                     "-map",
                                     "0:v",
                                     "-map",
                                     "1:a",
                                     "-t",
                                     std::to_string(o.seconds)};
    for (const std::string& a : bench::x264_reference_options(c))
        args.push_back(a);
    for (const std::string& a :
         {std::string("-c:a"), std::string("aac"), std::string("-ac"), std::string("2"),
          std::string("-b:a"), std::to_string(kAacKbps) + "k", std::string("-f"),
          std::string("tee"),
          "[f=flv]" + nginx.url("reference") + "|[f=mp4]" + dir.path() + "/reference.mp4"})
        args.push_back(a);
    std::fprintf(stderr, "reference: ffmpeg %s@%d for %d s\n", size.c_str(), c.fps, o.seconds);
    f->load_start = load_now();
    const auto start = std::chrono::steady_clock::now();
    const pid_t writer = spawn({"/proc/self/exe", kPatternWriter, size}, -1, feed[1]);
    const pid_t ffmpeg = spawn(args, feed[0], -1);
    close(feed[0]);
    close(feed[1]);
    const bool ok = wait_child(ffmpeg, &f->cpu_main, &f->wake_ups);
    f->window = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f->load_end = load_now();
    wait_child(writer, &f->cpu_source, &f->source_wake_ups);  // ends at the closed pipe
    double span = 0;
    if (!ok || !probe_video(dir.path() + "/reference.mp4", &f->pictures, &span)) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return false;
    }
    f->rate = f->pictures / f->window;  // its time line is the input's, whatever the pace
    std::fprintf(stderr, "reference recording: %s, %ld pictures\n",
                 stream_names(dir.path() + "/reference.mp4").c_str(), f->pictures);
    return true;
}

constexpr const char* kUsage =
    "usage: e2e_bench [seconds] [--size WxH] [--fps N] [--kbps N] [--pairs N] "
    "[--side both|engine|reference]";

bool parse(int argc, char** argv, Options* o) {
    using testing_support::bench_number;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--size" && v) {
            if (std::sscanf(v, "%dx%d", &o->channel.width, &o->channel.height) != 2) return false;
            ++i;
        } else if (a == "--fps" && v) {
            if (!bench_number(v, 1, o->channel.fps, kUsage)) return false;
            ++i;
        } else if (a == "--kbps" && v) {
            if (!bench_number(v, 1, o->channel.kbps, kUsage)) return false;
            ++i;
        } else if (a == "--pairs" && v) {
            if (!bench_number(v, 1, o->pairs, kUsage)) return false;
            ++i;
        } else if (a == "--side" && v) {
            o->engine = std::strcmp(v, "reference") != 0;
            o->reference = std::strcmp(v, "engine") != 0;
            ++i;
        } else if (!a.empty() && a[0] != '-') {
            if (!bench_number(a.c_str(), 1, o->seconds, kUsage)) return false;
        } else {
            return false;
        }
    }
    const bench::X264Channel& c = o->channel;
    o->channel.gop = c.fps;  // the engine's settings: an IDR picture every second
    return o->seconds > 0 && o->pairs > 0 && c.fps > 0 && c.kbps > 0 &&
           c.width >= logic_peer::kPatternMinWidth && c.height >= logic_peer::kPatternMinHeight &&
           c.width % 2 == 0 && c.height % 2 == 0;
}

void print_side(const char* name, const SideFigures& f, int fps, const char* main,
                const char* source) {
    std::printf(
        "%-10s %.3f CPU s per media s (%s %.3f, %s %.3f), %ld pictures, %.1f pictures/s, "
        "wake-ups/s %.0f (%s %.0f, %s %.0f), load %.1f -> %.1f\n",
        name, f.total(fps), main, f.per_media_second(f.cpu_main, fps), source,
        f.per_media_second(f.cpu_source, fps), f.pictures, f.rate, f.wake_ups_per_s(), main,
        f.main_wake_ups_per_s(), source, f.window > 0 ? f.source_wake_ups / f.window : 0,
        f.load_start, f.load_end);
    if (f.thread_wake_ups.empty() || f.window <= 0) return;
    std::printf("           %s wake-ups/s: %.0f in its own threads, %.0f in the codec library's\n",
                main, (f.wake_ups - f.codec_wake_ups) / f.window, f.codec_wake_ups / f.window);
    for (const auto& thread : f.thread_wake_ups)
        if (thread.second / f.window >= 1)
            std::printf("             %-28s %7.1f\n", thread.first.c_str(),
                        thread.second / f.window);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The programs it starts take the port settings of its environment: a bad one is named here.
    if (!host::port_settings_usable("e2e_bench")) return 2;
    if (argc == 3 && std::strcmp(argv[1], kPatternWriter) == 0) return write_pattern(argv[2]);
    if (testing_support::bench_help_asked(argc, argv, kUsage)) return 0;
    Options o;
    if (!parse(argc, argv, &o)) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    testing_support::NginxRtmp nginx;
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx with the RTMP module is not available\n");
        return 1;
    }
    const bench::X264Channel& c = o.channel;
    std::printf("e2e_bench: %dx%d@%d, CBR %d kbit/s, GOP %d, libx264 %s, %s threads; %d cores\n",
                c.width, c.height, c.fps, c.kbps, c.gop, AL_SoftCodec_Preset().c_str(),
                bench::x264_reference_threads(c).c_str(),
                static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    std::fflush(stdout);
    std::vector<double> engine_cpu, reference_cpu, ratios;
    for (int pair = 1; pair <= o.pairs; ++pair) {
        SideFigures e, r;
        if (o.engine && !run_engine(o, nginx, &e)) return 1;
        if (o.reference && !run_reference(o, nginx, &r)) return 1;
        std::printf("run %d:\n", pair);
        if (o.engine) {
            print_side("engine", e, c.fps, "mediacore", "logic_peer");
            engine_cpu.push_back(e.total(c.fps));
        }
        if (o.reference) {
            print_side("reference", r, c.fps, "ffmpeg", "pattern writer");
            reference_cpu.push_back(r.total(c.fps));
        }
        if (o.engine && o.reference) {
            ratios.push_back(engine_cpu.back() / reference_cpu.back());
            // The totals' wake-up ratio is mostly the picture sources' (the simulated logic
            // polls every 1 ms on two threads): the programs' own stand beside it.
            std::printf(
                "ratio engine / reference: %.2f CPU, %.2f wake-ups (each side with its "
                "picture source), %.2f wake-ups mediacore / ffmpeg\n",
                ratios.back(), r.wake_ups_per_s() > 0 ? e.wake_ups_per_s() / r.wake_ups_per_s() : 0,
                r.main_wake_ups_per_s() > 0 ? e.main_wake_ups_per_s() / r.main_wake_ups_per_s()
                                            : 0);
        }
        std::fflush(stdout);
    }
    if (o.pairs > 1) {
        if (o.engine) std::printf("median engine: %.3f CPU s per media s\n", median(engine_cpu));
        if (o.reference)
            std::printf("median reference: %.3f CPU s per media s\n", median(reference_cpu));
        if (!ratios.empty()) std::printf("median ratio: %.2f\n", median(ratios));
    }
    nginx.stop();
    return 0;
}
