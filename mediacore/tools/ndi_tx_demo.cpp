// Sends a few seconds of libx264 video and a 1 kHz AAC tone through the NDI|HX output, as the
// encoder output hook and the audio capture would, then stops. The in-process NDI network writes
// what it got below <device root>/tmp/ndi-send/<source name>/ (video.h264, audio.aac, calls.log).
//
//   ndi_tx_demo --address A --seconds N --size WxH --fps F [--harness]
//
// --harness sends through the NDI device test harness (its gated queues) instead of the sender.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "mediacore/outputs/ndi/ndi_dev_test_main.h"
#include "mediacore/outputs/ndi/ndi_hx_gated_queues.h"
#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/device_root.h"
#include "platform/ndi/ndi_sim.h"
#include "platform/thread_start.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

struct Options {
    std::string address;
    int seconds = 5, width = 1280, height = 720, fps = 30;
    bool harness = false;
};

// Filled in main before demo_lookup is registered, because the callback gets no context argument
// that could carry the address.
std::string g_address;

// Ignores its first argument. With no address it returns -1 and leaves the output string
// untouched, so the result has to be checked first.
int demo_lookup(const char*, std::string& address) {
    if (g_address.empty()) return -1;
    address = g_address;
    return 0;
}

// A repeated option overwrites the earlier value. An option without its value, such as a final
// --fps, matches no branch but the last and is refused. Text that atoi cannot read becomes 0 and
// fails the range check.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--harness") {
            o.harness = true;
        } else if (arg == "--address" && value) {
            o.address = argv[++i];
        } else if (arg == "--seconds" && value) {
            o.seconds = std::atoi(argv[++i]);
        } else if (arg == "--fps" && value) {
            o.fps = std::atoi(argv[++i]);
        } else if (arg == "--size" && value) {
            if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2) return false;
        } else {
            return false;
        }
    }
    // The upper limits also keep later int arithmetic in range: 3600 seconds at 240 fps is 864000
    // frames, and 3600 * 48000 is 172800000 samples.
    return o.seconds > 0 && o.seconds <= 3600 && o.fps > 0 && o.fps <= 240 && o.width >= 16 &&
           o.height >= 16 && o.width <= 4096 && o.height <= 2304 && o.width % 2 == 0 &&
           o.height % 2 == 0;
}

// Hands the media over in real time, interleaved by their times.
template <typename VideoFn, typename AudioFn>
void feed(const Options& o, const std::vector<testing_support::Unit>& units,
          const std::vector<testing_support::Unit>& frames, VideoFn video, AudioFn audio) {
    // One fixed start serves the whole run: each sleep aims at an absolute time, so time spent in
    // the callbacks does not add up to drift.
    const auto start = std::chrono::steady_clock::now();
    size_t v = 0, a = 0;
    while (v < units.size() || a < frames.size()) {
        // A stream that has run out gets a time beyond any real one, so the other is picked until
        // the loop ends. Video goes first on equal times. At 30 fps the order begins video 0,
        // audio 0, audio 21.3, video 33.3, audio 42.7 ms.
        const double video_at = v < units.size() ? static_cast<double>(v) / o.fps : 1e18;
        const double audio_at = a < frames.size() ? a * 1024.0 / 48000.0 : 1e18;
        const double next = std::min(video_at, audio_at);
        std::this_thread::sleep_until(start +
                                      std::chrono::microseconds(static_cast<int64_t>(next * 1e6)));
        if (video_at <= audio_at)
            video(units[v++]);
        else
            audio(frames[a++]);
    }
}

// Polls on the calling thread every 5 ms. The condition is tested before the clock, so one that
// already holds succeeds even with a zero timeout.
bool wait_for(const std::function<bool()>& done, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Off the device only a device root of its own keeps this off the PC's own files.
    if (!host::device_root_usable("ndi_tx_demo")) return 2;
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: ndi_tx_demo --address A --seconds N --size WxH --fps F [--harness]\n");
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    // Both streams are made in full before sending starts, so encoding time cannot disturb the
    // pacing in feed.
    const auto units =
        testing_support::make_h264_units(o.width, o.height, o.fps, o.seconds * o.fps, o.fps);
    // Rounded up so that the tone covers the whole time: 5 seconds is 240000 samples, or 234.4
    // blocks of 1024, which gives 235 frames.
    const int aac_count = (o.seconds * 48000 + 1023) / 1024;
    const auto frames = testing_support::make_aac_frames(1000.0, aac_count);
    if (units.empty() || frames.empty()) {
        std::fprintf(stderr, "ndi_tx_demo: could not make the test media (libx264, AAC)\n");
        return 1;
    }
    g_address = o.address;
    ndi_hx_set_address_lookup(demo_lookup);
    // A reference into the shared configuration, so these writes change it for the whole process.
    // They come before either output path starts.
    cfg_common_t& common = config_ctrl::instance()->cfg_common;
    common.wight = o.width;
    common.height = o.height;
    common.fps = o.fps;
    // The harness takes the name the sender would have.
    std::string name = o.address.empty() ? "PEMO-DAX" : "PEMO-DAX-" + o.address;
    const uint64_t video_calls = units.size();
    const uint64_t audio_calls = frames.size();
    bool sent_all = false;

    if (!o.harness) {
        std::string address;
        ndi_push_start(address);
        if (!wait_for([] { return ndi_tx_status() == 1; }, 10000)) {
            std::fprintf(stderr, "ndi_tx_demo: the NDI|HX output did not start\n");
            ndi_push_stop();
            return 1;
        }
        feed(
            o, units, frames,
            [&](const testing_support::Unit& u) {
                ndi_tx_push_video(u.data(), static_cast<uint32_t>(u.size()), o.width, o.height, 0);
            },
            [](const testing_support::Unit& f) {
                ndi_tx_push_audio(f.data(), static_cast<int32_t>(f.size()));
            });
        name = ndi_hx_source_name();
        // Handing over the last frame does not prove that it was sent, so the counters are awaited
        // before the stop. A timeout leaves sent_all false and the run still reports its counts.
        sent_all = wait_for(
            [&] {
                return ndi_sim::call_count("NDIlib_send_send_video_scatter_async") >= video_calls &&
                       ndi_sim::call_count("NDIlib_send_send_audio_scatter") >= audio_calls;
            },
            10000);
        ndi_push_stop();
    } else {
        // The new thread reads name by reference, so this branch must leave name alone while the
        // harness runs.
        std::thread harness = host::thread_start([&] { NDI_Test_Main(name.c_str()); });
        if (!harness.joinable()) return 1;
        if (!wait_for([] { return ndi_tx_enabled() != 0; }, 10000)) {
            std::fprintf(stderr, "ndi_tx_demo: the NDI device harness did not start\n");
            // Destroying a joinable std::thread calls std::terminate, so it is detached before the
            // early return.
            harness.detach();
            return 1;
        }
        feed(
            o, units, frames,
            [&](const testing_support::Unit& u) {
                vaskolt_sdk_ndi_HX_Encode_vedio(u.data(), static_cast<int>(u.size()), o.width,
                                                o.height);
            },
            [](const testing_support::Unit& f) {
                vaskolt_sdk_ndi_HX_Encode_audio(f.data(), static_cast<int>(f.size()));
            });
        sent_all = wait_for(
            [&] {
                return ndi_sim::call_count("NDIlib_send_send_video_scatter") >= video_calls &&
                       ndi_sim::call_count("NDIlib_send_send_audio_scatter") >= audio_calls;
            },
            10000);
        // Cleared before the join, since join blocks until NDI_Test_Main returns.
        ndi_tx_enabled_test_and_clear();
        harness.join();
    }
    const std::string folder = ndi_sim::dump_folder(name);
    std::printf("ndi_tx_demo: %zu access units and %zu AAC frames as \"%s\"%s; dump in %s\n",
                units.size(), frames.size(), name.c_str(), sent_all ? "" : " (not all sent)",
                folder.c_str());
    if (!sent_all)
        std::printf(
            "ndi_tx_demo: sent %llu video and %llu audio frames\n",
            static_cast<unsigned long long>(
                ndi_sim::call_count("NDIlib_send_send_video_scatter_async") +
                ndi_sim::call_count("NDIlib_send_send_video_scatter")),
            static_cast<unsigned long long>(ndi_sim::call_count("NDIlib_send_send_audio_scatter")));
    for (const std::string& v : ndi_sim::violations())
        std::printf("ndi_tx_demo: contract violation: %s\n", v.c_str());
    // Even with every frame sent, a recorded contract violation makes the run fail. Status 2 is
    // kept for a refused device root or command line.
    return sent_all && ndi_sim::violations().empty() ? 0 : 1;
}
