// Codec kit stand-in against plain libx264: 600 NV12 1080p60 pictures through the codec device,
// the kit's pools and its encoder (as an encode channel drives them), then the same pictures
// through the ffmpeg program with the same libx264 options. Prints pictures per second, CPU
// milliseconds per picture and their ratios.
//
// Usage: kit_bench [pictures]   (PEMO_VCU_PRESET and PEMO_VCU_THREADS apply to both runs)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mediacore/bench/x264_reference.h"
#include "mediacore/encoder/pattern_encode.h"
#include "platform/host_paths.h"
#include "platform/logic_peer/picture_pattern.h"
#include "platform/testing/bench_args.h"
#include "platform/testing/sandbox.h"
#include "platform/vcu/kit_encoder.h"
#include "platform/vcu/kit_picformat.h"

namespace {

// Width doubles as the row pitch of the NV12 pictures, so there is no padding. One picture takes
// 1920 * 1080 * 3 / 2 = 3,110,400 bytes.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 60;
// All of them stay in memory at once, about 187 MB, and the same bytes are written to the raw file
// for ffmpeg.
constexpr int kDistinct = 60;  // pictures drawn once and repeated, as a loop of the raw file
constexpr uint32_t kKbps = 8000;

// Results of one run. CPU time is summed over threads, so the CPU milliseconds per picture can
// exceed the wall time per picture.
struct Figures {
    double fps;
    double cpu_ms_per_picture;
};

// Runs ffmpeg with `args`; wall seconds and the child's CPU seconds.
bool run_ffmpeg(const std::vector<std::string>& args, double* wall, double* cpu) {
    // The pointers borrow the strings in `args`, which must stay unchanged until the exec. The
    // const_cast is there because execvp takes non-const pointers, though it does not write
    // through them.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the list by this null entry.
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        // Reached only if the exec failed. _exit skips the exit handlers and the stdio buffers
        // inherited from the parent, and 127 makes the parent's status check return false.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return false;
    *wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A child ended by a signal counts as a failure too, as does a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string usage =
        "usage: kit_bench [pictures, a multiple of " + std::to_string(kDistinct) + "]";
    if (testing_support::bench_help_asked(argc, argv, usage.c_str())) return 0;
    int pictures = 600;
    if (argc > 2 ||
        (argc > 1 && !testing_support::bench_number(argv[1], 1, pictures, usage.c_str())))
        return 2;
    // ffmpeg can only repeat the whole raw file. With 90 pictures, 90 / 60 - 1 = 0 extra loops
    // would encode 60 pictures while the figures were divided by 90.
    if (pictures % kDistinct) {
        std::fprintf(stderr, "%s\n", usage.c_str());
        return 2;
    }
    testing_support::SandboxRoot root;
    root.write("/dev/hwcodecIP", "");

    std::fprintf(stderr, "drawing %d distinct 1080p pictures...\n", kDistinct);
    const size_t picture_size = size_t(kWidth) * kHeight * 3 / 2;
    std::vector<uint8_t> frames(picture_size * kDistinct);
    for (int i = 0; i < kDistinct; ++i) {
        // Picture i starts at i * 3,110,400 bytes. Its interleaved chroma follows the luma plane,
        // 2,073,600 bytes further on.
        uint8_t* y = frames.data() + picture_size * i;
        logic_peer::draw_pattern_nv12(y, kWidth, y + size_t(kWidth) * kHeight, kWidth, kWidth,
                                      kHeight, static_cast<uint32_t>(i));
    }
    const std::string raw = root.path() + "/pictures.nv12";
    {
        // The inner scope closes the stream, and so flushes it, before ffmpeg opens the file.
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(frames.data()),
                  static_cast<std::streamsize>(frames.size()));
    }

    // 1. The stand-in. The pool's buffers have the same layout as the raw pictures (pitch 1920,
    // chroma after 1080 rows), so handing over a picture is one copy, like the logic's DMA.
    PatternEncodeOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.fps = kFps;
    o.frames = pictures;
    // One second of pictures per group; the ffmpeg channel below gets the same value.
    o.gop = kFps;
    o.bit_rate_kbps = kKbps;
    std::ostringstream notes;
    const PatternEncodeResult kit = RunPatternEncode(
        o,
        [&](AL_TBuffer* b, int index) {
            // The index wraps over the drawn set: picture 61 reuses drawing 1, matching the order
            // ffmpeg sees when it loops the file.
            std::memcpy(AL_Buffer_GetData(b), frames.data() + picture_size * (index % kDistinct),
                        picture_size);
        },
        notes);
    // A short run is rejected as well, since its figures would cover fewer pictures than ffmpeg's.
    if (!kit.ok || kit.pictures != pictures) {
        std::fprintf(stderr, "stand-in run failed: %s (%d pictures)\n", kit.error.c_str(),
                     kit.pictures);
        return 1;
    }

    // 2. Plain libx264 through ffmpeg with the stand-in's options.
    bench::X264Channel channel;
    // These fields must match the options in `o`, or the two runs would encode different work.
    channel.width = kWidth;
    channel.height = kHeight;
    channel.fps = kFps;
    channel.kbps = static_cast<int>(kKbps);
    channel.gop = kFps;
    const std::string threads = bench::x264_reference_threads(channel);
    // Raw video has no header, so format, size and rate must be given before -i. -stream_loop
    // counts the extra passes: 600 / 60 - 1 = 9, so the file is read ten times.
    std::vector<std::string> args = {"ffmpeg",
                                     "-v",
                                     "error",
                                     "-stream_loop",
                                     std::to_string(pictures / kDistinct - 1),
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "nv12",
                                     "-s",
                                     std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                     "-r",
                                     std::to_string(kFps),
                                     "-i",
                                     raw};
    for (const std::string& a : bench::x264_reference_options(channel))
        args.push_back(a);
    // The null muxer discards the encoded stream, so ffmpeg writes no output file.
    for (const char* a : {"-f", "null", "-"})
        args.push_back(a);
    double ff_wall = 0, ff_cpu = 0;
    const bool ff_ok = run_ffmpeg(args, &ff_wall, &ff_cpu);
    if (!ff_ok) {
        std::fprintf(stderr, "ffmpeg run failed\n");
        return 1;
    }

    // For example, 600 pictures in 5 s with 12 s of CPU give 120 pictures/s and 20 ms per picture.
    const Figures k{kit.pictures / kit.seconds, kit.cpu_seconds * 1000 / kit.pictures};
    const Figures f{pictures / ff_wall, ff_cpu * 1000 / pictures};
    std::printf("kit_bench: %d NV12 1080p60 pictures, CBR %u kbit/s, preset %s, %s threads\n",
                pictures, kKbps, AL_SoftCodec_Preset().c_str(), threads.c_str());
    std::printf("%-28s %12s %18s\n", "", "pictures/s", "CPU ms/picture");
    std::printf("%-28s %12.1f %18.2f\n", "stand-in (kit + libx264)", k.fps, k.cpu_ms_per_picture);
    std::printf("%-28s %12.1f %18.2f\n", "ffmpeg -c:v libx264", f.fps, f.cpu_ms_per_picture);
    std::printf("ratio stand-in / ffmpeg: pictures/s %.2f, CPU per picture %.2f\n", k.fps / f.fps,
                k.cpu_ms_per_picture / f.cpu_ms_per_picture);
    std::printf("stream: %llu bytes, %d key pictures\n", static_cast<unsigned long long>(kit.bytes),
                kit.key_pictures);
    // Closing note: what the ratios say.
    const double cpu_ratio = k.cpu_ms_per_picture / f.cpu_ms_per_picture;
    const double fps_ratio = k.fps / f.fps;
    // The margin is 10 percent: 1.08 prints "is essentially", while 1.25 prints "is above" and
    // adds the sentence on the kit's own work.
    std::printf("note: CPU per picture %s libx264's own (ratio %.2f).",
                cpu_ratio <= 1.1 ? "is essentially" : "is above", cpu_ratio);
    if (cpu_ratio > 1.1)
        std::printf(
            " The kit's own work is the cut into sections, the status thread's hand-offs "
            "and the copy of each picture into the DMA arena.");
    // A wall-time ratio from 0.9 to 1.1 adds no sentence.
    if (fps_ratio > 1.1)
        std::printf(
            " The stand-in runs faster in wall time because each picture is filled while "
            "the previous one is encoded, as the logic fills a posted buffer; ffmpeg "
            "reads and encodes in turn.");
    else if (fps_ratio < 0.9)
        std::printf(
            " The stand-in is slower in wall time: its picture hand-over waits on thread "
            "wake-ups (encode, status and channel threads), which a loaded machine delays.");
    std::printf("\n");
    // The ratios do not affect the exit status; only bad arguments or a failed run do.
    return 0;
}
