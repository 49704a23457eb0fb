// End-to-end benchmark: the engine program with the simulated logic encodes the 1080p60
// programme and sends it to a private nginx-rtmp and to a recording on a sandbox USB disk; the CPU
// seconds the engine and the logic peer spend per second of media are set against one ffmpeg
// process doing the same with libx264 (same preset, CBR rate, GOP 60, 4 slices) into both an FLV
// push and an MP4 file.
//
// Usage: e2e_bench [seconds]   (default 60; PEMO_VCU_PRESET and PEMO_VCU_THREADS apply to both)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/tests/support/engine_link.h"
#include "platform/testing/child_process.h"
#include "platform/testing/nginx_rtmp.h"
#include "platform/testing/sandbox.h"
#include "platform/vcu/kit_encoder.h"

namespace {

constexpr int kKbps = 8000;

// User plus system CPU seconds of a process so far.
double cpu_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i)  // state .. cmajflt
        fields >> skip;
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool run_ffmpeg(const std::vector<std::string>& args, double* cpu) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return false;
    *cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The folder of this program (the programs start in the sandbox, so the path is absolute).
std::string bin_dir() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: e2e_bench [seconds]\n");
        return 2;
    }
    testing_support::NginxRtmp nginx;
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx with the RTMP module is not available\n");
        return 1;
    }
    testing_support::SandboxRoot root;
    root.write("run/media/udisk-mmcblk0p1/config/common.json",
               R"({"wight":1920,"height":1080,"fps":60,"BitRate":)" + std::to_string(kKbps) + "}");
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
    if (!peer.start({bin + "/logic_peer", "--rate", "60"}, env, root.path() + "/peer.txt",
                    root.path()) ||
        !engine.start({bin + "/mediacore"}, env, root.path() + "/engine.txt", root.path())) {
        std::fprintf(stderr, "cannot start logic_peer or mediacore from %s\n", bin.c_str());
        return 1;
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
    const std::string urls = R"({"deviceData":[{"url":")" + nginx.url("bench") +
                             R"(","status":1},{"url":"rtmp://","status":0},)"
                             R"({"url":"rtmp://","status":0},{"url":"rtmp://","status":0}]})";
    if (!acknowledged(0x01, 0x06, urls) ||
        !acknowledged(0x01, 0x05, R"({"ispush":true,"language":1})") ||
        !acknowledged(0x08, 0x01, R"({"language":1,"isStart":true})")) {
        std::fprintf(stderr, "engine output:\n%s\n", engine.output().c_str());
        return 1;
    }
    std::fprintf(stderr, "pushing and recording 1080p60 for %d s...\n", seconds);
    const double engine_start = cpu_of(engine.pid()), peer_start = cpu_of(peer.pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu_mediacore = cpu_of(engine.pid()) - engine_start;
    const double cpu_peer = cpu_of(peer.pid()) - peer_start;
    const double cpu_engine = cpu_mediacore + cpu_peer;
    acknowledged(0x08, 0x01, R"({"language":1,"isStart":false})");
    acknowledged(0x01, 0x05, R"({"ispush":false,"language":1})");
    engine.stop();
    peer.stop();

    std::fprintf(stderr, "the same with one ffmpeg process...\n");
    const std::string rate = std::to_string(kKbps) + "k";
    double cpu_ffmpeg = 0;
    const bool ok = run_ffmpeg(
        {"ffmpeg",
         "-nostdin",
         "-v",
         "error",
         "-re",
         "-f",
         "lavfi",
         "-i",
         "testsrc2=size=1920x1080:rate=60",
         "-t",
         std::to_string(seconds),
         "-c:v",
         "libx264",
         "-preset",
         AL_SoftCodec_Preset(),
         "-tune",
         "zerolatency",
         "-threads",
         std::to_string(AL_SoftCodec_Threads()),
         "-b:v",
         rate,
         "-minrate",
         rate,
         "-maxrate",
         rate,
         "-bufsize",
         rate,
         "-g",
         "60",
         "-slices",
         "4",
         "-map",
         "0:v",
         "-f",
         "tee",
         "[f=flv]" + nginx.url("reference") + "|[f=mp4]" + root.path() + "/reference.mp4"},
        &cpu_ffmpeg);
    nginx.stop();
    if (!ok) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    const double engine_per_second = cpu_engine / seconds;
    const double ffmpeg_per_second = cpu_ffmpeg / seconds;
    std::printf(
        "mediacore + logic_peer: %.3f CPU s per media s (mediacore %.3f, logic_peer %.3f)\n",
        engine_per_second, cpu_mediacore / seconds, cpu_peer / seconds);
    std::printf("ffmpeg tee (libx264 %s): %.3f CPU s per media s\n", AL_SoftCodec_Preset().c_str(),
                ffmpeg_per_second);
    std::printf("ratio: %.2f\n", ffmpeg_per_second > 0 ? engine_per_second / ffmpeg_per_second : 0);
    return 0;
}
