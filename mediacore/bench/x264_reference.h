// The libx264 settings of the codec kit stand-in as ffmpeg options, so that the benchmarks set the
// stand-in against plain libx264 doing exactly the same work (kit_bench, e2e_bench).
#pragma once

#include <string>
#include <vector>

namespace bench {

// A CBR H.264 channel as the engine's settings file gives it.
struct X264Channel {
    int width = 1920;
    int height = 1080;
    int fps = 60;
    int kbps = 8000;
    int gop = 60;    // an IDR picture every `gop` pictures
    int slices = 4;  // NumSlices
    int level = 50;  // the kit's level (5.0)
    double cpb_seconds = 1.0;
};

// ffmpeg's output options for the video stream: libx264 with the stand-in's preset, tune, profile,
// level, threads and thread type, rate control, GOP and x264 parameters (PEMO_VCU_PRESET and
// PEMO_VCU_THREADS apply as they do to the stand-in).
std::vector<std::string> x264_reference_options(const X264Channel& channel);

// The thread count and type the stand-in gives libx264 for this channel, as "4 slice".
std::string x264_reference_threads(const X264Channel& channel);

}  // namespace bench
