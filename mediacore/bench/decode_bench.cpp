// Decode channel benchmark: 600 1080p60 H.264 pictures through the decoder application, the kit's
// decoder stand-in and an in-process logic peer (as the engine runs an NDI input), then the same
// clip through `ffmpeg -i CLIP -f null -`. Prints pictures per second of both and their ratio.
// Then the clip once more at its own rate (60 units/s, as a live source sends it) to a peer that
// takes pictures at its 60 Hz clock: the share of the pictures that reach the logic.
//
// Usage: decode_bench [pictures]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mediacore/decoder/clip_feeder.h"
#include "mediacore/decoder/decode_feed.h"
#include "mediacore/decoder/decoder_main.h"
#include "platform/logic_peer/logic_peer.h"
#include "platform/testing/bench_args.h"
#include "platform/testing/sandbox.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

struct StandInRun {
    int result = 0;
    uint32_t taken = 0;
    double seconds = 0;
};

// The clip through the decoder application on channel 0; `units_per_second` 0: as fast as the
// decoder takes them (at most 4 queued), else at that rate. `peer_rate` 0: the peer takes each
// picture at once, else at its clock of that rate.
StandInRun run_stand_in(const std::string& clip, double units_per_second, double peer_rate) {
    StandInRun run;
    logic_peer::LogicPeer peer;
    logic_peer::LogicPeerOptions o;
    o.slots = {};
    o.release_at_once = peer_rate <= 0;
    o.rate = peer_rate > 0 ? peer_rate : 1000;
    o.register_log = "-";
    std::string reason;
    if (!peer.start(o, &reason)) {
        std::fprintf(stderr, "decode_bench: %s\n", reason.c_str());
        run.result = -1;
        return run;
    }
    QueueFeed feed;
    set_decode_feed(&feed);
    ClipFeeder feeder;
    std::vector<AccessUnit> units = split_clip(clip, false);
    const auto start = clock_type::now();
    feeder.start(&feed, 0, std::move(units), units_per_second, true, units_per_second > 0 ? 0 : 4);
    std::vector<std::string> args = channel_arguments(1920, 1080, 42, 0, 70);
    std::vector<char*> words;
    for (std::string& a : args)
        words.push_back(a.data());
    run.result = decoder_main(static_cast<int>(words.size()), words.data());
    feeder.cancel();
    feeder.wait();
    run.seconds = seconds_since(start);
    peer.stop();
    set_decode_feed(nullptr);
    run.taken = peer.decoder_counters(0).filled;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: decode_bench [pictures, at least 10]";
    if (testing_support::bench_help_asked(argc, argv, kUsage)) return 0;
    int pictures = 600;
    if (argc > 2 || (argc > 1 && !testing_support::bench_number(argv[1], 10, pictures, kUsage)))
        return 2;
    testing_support::SandboxRoot root;
    root.write("/dev/hwcodecDecodeIP", "");
    const std::string clip = root.path() + "/clip.h264";
    const std::string make =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=60 "
        "-frames:v " +
        std::to_string(pictures) +
        " -c:v libx264 -preset superfast -b:v 8M -bf 2 -g 60 "
        "-pix_fmt yuv420p " +
        clip;
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "decode_bench: ffmpeg could not make the clip\n");
        return 1;
    }

    const StandInRun fast = run_stand_in(clip, 0, 0);
    const double stand_in_seconds = fast.seconds;
    const uint32_t taken = fast.taken;
    const int result = fast.result;

    const auto ffmpeg_start = clock_type::now();
    const std::string plain = "ffmpeg -loglevel error -y -i " + clip + " -f null -";
    const bool ffmpeg_ok = std::system(plain.c_str()) == 0;
    const double ffmpeg_seconds = seconds_since(ffmpeg_start);
    const std::string single = "ffmpeg -loglevel error -y -threads 1 -i " + clip + " -f null -";
    const auto single_start = clock_type::now();
    const bool single_ok = std::system(single.c_str()) == 0;
    const double single_seconds = seconds_since(single_start);
    if (result != 0 || !ffmpeg_ok || !single_ok) {
        std::fprintf(stderr, "decode_bench: a run failed (decoder_main %d)\n", result);
        return 1;
    }
    const double stand_in_fps = taken / stand_in_seconds;
    const double ffmpeg_fps = pictures / ffmpeg_seconds;
    const double single_fps = pictures / single_seconds;
    std::printf("decode_bench: %d H.264 1080p60 pictures\n", pictures);
    std::printf("%-40s %10s %10s\n", "", "pictures", "per s");
    std::printf("%-40s %10u %10.1f\n", "stand-in (queue, kit decoder, peer)", taken, stand_in_fps);
    std::printf("%-40s %10d %10.1f\n", "ffmpeg -f null (its own threads)", pictures, ffmpeg_fps);
    std::printf("%-40s %10d %10.1f\n", "ffmpeg -threads 1 -f null", pictures, single_fps);
    std::printf("ratio stand-in / ffmpeg: %.2f; / ffmpeg -threads 1: %.2f\n",
                stand_in_fps / ffmpeg_fps, stand_in_fps / single_fps);
    std::printf(
        "note: the stand-in decodes on one thread, as one hardware channel does, and "
        "hands each picture over by address only (one NV12 copy into the DMA buffer); %s\n",
        stand_in_fps >= 60 ? "it keeps up with a 60 fps input."
                           : "below 60 pictures/s a 1080p60 input is not kept up with "
                             "on this machine.");

    const StandInRun live = run_stand_in(clip, 60, 60);
    if (live.result != 0) {
        std::fprintf(stderr, "decode_bench: the run at the clip's rate failed (%d)\n", live.result);
        return 1;
    }
    const double arrived = 100.0 * live.taken / pictures;
    std::printf(
        "at the clip's rate (60 units/s, peer clock 60 Hz): %u of %d pictures taken "
        "(%.1f %%) in %.1f s; %s\n",
        live.taken, pictures, arrived, live.seconds,
        arrived >= 95 ? "at least 95 % arrive" : "fewer than 95 % arrive");
    return 0;
}
