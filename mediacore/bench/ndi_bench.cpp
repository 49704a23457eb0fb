// Sends N seconds (60 by default) of 1080p60 H.264 access units and 48 kHz AAC frames in real
// time through the NDI|HX output into the in-process NDI network (its dump files included), then
// prints the CPU time per second of media and the allocations per frame on the send side (the
// send threads and the network, 0 expected) beside those of the hand-overs (3 per frame: the
// packet record, its copy of the unit and its node in the send list).
//
// Usage: ndi_bench [seconds]
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/host_paths.h"
#include "platform/ndi/ndi_sim.h"
#include "platform/testing/bench_args.h"
#include "platform/testing/sandbox.h"

// ---- Allocation count: every malloc of the process, split by the feeding thread ----

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);

namespace {
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_send_side_allocations{0};
std::atomic<uint64_t> g_feeder_allocations{0};
__thread bool t_feeder = false;

void count_allocation() {
    if (!g_counting.load(std::memory_order_relaxed)) return;
    (t_feeder ? g_feeder_allocations : g_send_side_allocations)
        .fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" void* malloc(size_t size) {
    count_allocation();
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) {
    count_allocation();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, size_t size) {
    count_allocation();
    return __libc_realloc(pointer, size);
}

namespace {

double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int bench_address(const char*, std::string& address) {
    address = "192.0.2.20";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: ndi_bench [seconds]";
    if (testing_support::bench_help_asked(argc, argv, kUsage)) return 0;
    int seconds = 60;
    if (argc > 2 || (argc > 1 && !testing_support::bench_number(argv[1], 1, seconds, kUsage)))
        return 2;
    const int fps = 60;
    std::fprintf(stderr, "making 2 s of 1080p60 test units...\n");
    const auto units =
        testing_support::make_h264_units(1920, 1080, fps, 2 * fps, fps, "high", 8000000);
    const auto aac = testing_support::make_aac_frames(1000, 94);
    if (units.empty() || aac.empty()) {
        std::fprintf(stderr, "no test media (libx264 missing?)\n");
        return 1;
    }
    testing_support::SandboxRoot root;
    ndi_sim::set_kept_calls(0);  // the network keeps no copies: it writes its dump only
    ndi_hx_set_address_lookup(bench_address);
    cfg_common_t& common = config_ctrl::instance()->cfg_common;
    common.wight = 1920;
    common.height = 1080;
    common.fps = fps;
    std::string address;
    ndi_push_start(address);
    if (!testing_support::wait_until([] { return ndi_tx_status() == 1; })) {
        std::fprintf(stderr, "the NDI|HX output did not start\n");
        return 1;
    }

    t_feeder = true;
    const double process_before = cpu_seconds(RUSAGE_SELF);
    const double feeder_before = cpu_seconds(RUSAGE_THREAD);
    const auto start = std::chrono::steady_clock::now();
    // The first pass over the units lets the network's frame store reach its largest size.
    const uint64_t warm_up_units = units.size();
    uint64_t video_units = 0, video_bytes = 0, audio_frames = 0;
    uint64_t counted_video = 0, counted_audio = 0;
    const uint64_t total_units = static_cast<uint64_t>(seconds) * fps;
    while (video_units < total_units) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (video_units == warm_up_units) g_counting = true;
        if (video_units * 1000.0 / fps <= ms) {
            const auto& u = units[video_units % units.size()];
            ndi_tx_push_video(u.data(), static_cast<uint32_t>(u.size()), 1920, 1080, 0);
            video_bytes += u.size();
            ++video_units;
            if (g_counting) ++counted_video;
        }
        if (audio_frames * 1024 * 1000.0 / 48000 <= ms) {
            const auto& f = aac[audio_frames % aac.size()];
            ndi_tx_push_audio(f.data(), static_cast<int32_t>(f.size()));
            ++audio_frames;
            if (g_counting) ++counted_audio;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    testing_support::wait_until([] { return ndi_hx_video_waiting() == 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_counting = false;
    const double feeder = cpu_seconds(RUSAGE_THREAD) - feeder_before;
    const double process = cpu_seconds(RUSAGE_SELF) - process_before;
    const uint64_t sent_video = ndi_sim::call_count("NDIlib_send_send_video_scatter_async");
    const uint64_t sent_audio = ndi_sim::call_count("NDIlib_send_send_audio_scatter");
    ndi_push_stop();
    t_feeder = false;

    const uint64_t frames = counted_video + counted_audio;
    std::printf(
        "media: %d s, %llu video units (avg %.0f bytes), %llu AAC frames; sent %llu "
        "video and %llu audio frames; %zu contract violations\n",
        seconds, static_cast<unsigned long long>(video_units),
        static_cast<double>(video_bytes) / video_units,
        static_cast<unsigned long long>(audio_frames), static_cast<unsigned long long>(sent_video),
        static_cast<unsigned long long>(sent_audio), ndi_sim::violations().size());
    std::printf(
        "engine CPU (process minus feeder, network and its dump included): %.1f ms per "
        "second of media\n",
        1000.0 * (process - feeder) / seconds);
    std::printf("send-side allocations per frame: %.4f (%llu over %llu frames)\n",
                frames ? static_cast<double>(g_send_side_allocations.load()) / frames : 0.0,
                static_cast<unsigned long long>(g_send_side_allocations.load()),
                static_cast<unsigned long long>(frames));
    std::printf(
        "hand-over allocations per frame: %.2f (3 expected: a packet, its copy, its list node)\n",
        frames ? static_cast<double>(g_feeder_allocations.load()) / frames : 0.0);
    return 0;
}
