// kit_encode: encodes the simulated logic's numbered moving pattern through the codec device,
// the kit's pools and its encoder, and appends the stream's sections to a file (an H.264 or H.265
// elementary stream that ffprobe and players read).
//
//   kit_encode --codec avc|hevc --size WxH --fps N --frames N --gop N [--bitrate KBITS] -o FILE
//
// The codec device is <device root>/dev/hwcodecIP (PEMO_DEVICE_ROOT); the root "/" is refused.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "mediacore/encoder/pattern_encode.h"
#include "platform/logic_peer/picture_pattern.h"
#include "platform/vcu/kit_picformat.h"

namespace {

int usage() {
    std::cerr << "usage: kit_encode --codec avc|hevc --size WxH --fps N --frames N --gop N "
                 "[--bitrate KBITS] -o FILE\n";
    return 2;
}

bool positive(const char* text, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v <= 0 || v > 100000) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    PatternEncodeOptions o;
    int bitrate = static_cast<int>(o.bit_rate_kbps);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const char* value = argv[++i];
        bool ok = true;
        if (arg == "--codec") {
            ok = !std::strcmp(value, "avc") || !std::strcmp(value, "hevc");
            o.hevc = !std::strcmp(value, "hevc");
        } else if (arg == "--size") {
            ok = std::sscanf(value, "%dx%d", &o.width, &o.height) == 2 && o.width >= 64 &&
                 o.height >= 64 && o.width <= 8192 && o.height <= 8192;
        } else if (arg == "--fps") {
            ok = positive(value, &o.fps) && o.fps <= 240;
        } else if (arg == "--frames") {
            ok = positive(value, &o.frames);
        } else if (arg == "--gop") {
            ok = positive(value, &o.gop) && o.gop <= 1000;
        } else if (arg == "--bitrate") {
            ok = positive(value, &bitrate);
        } else if (arg == "-o") {
            o.output = value;
        } else {
            ok = false;
        }
        if (!ok) return usage();
    }
    if (o.output.empty()) return usage();
    o.bit_rate_kbps = static_cast<uint32_t>(bitrate);
    const PictureFiller pattern = [](AL_TBuffer* b, int index) {
        const AL_TDimension dim = AL_PixMapBuffer_GetDimension(b);
        logic_peer::draw_pattern_nv12(AL_PixMapBuffer_GetPlaneAddress(b, AL_PLANE_Y),
                                      AL_PixMapBuffer_GetPlanePitch(b, AL_PLANE_Y),
                                      AL_PixMapBuffer_GetPlaneAddress(b, AL_PLANE_UV),
                                      AL_PixMapBuffer_GetPlanePitch(b, AL_PLANE_UV), dim.iWidth,
                                      dim.iHeight, static_cast<uint32_t>(index));
    };
    const PatternEncodeResult r = RunPatternEncode(o, pattern, std::cerr);
    if (!r.ok) {
        std::cerr << "kit_encode: " << r.error << "\n";
        return 1;
    }
    std::printf("kit_encode: %d pictures (%d key), %llu bytes in %.2f s (%.1f pictures/s) -> %s\n",
                r.pictures, r.key_pictures, static_cast<unsigned long long>(r.bytes), r.seconds,
                r.seconds > 0 ? r.pictures / r.seconds : 0.0, o.output.c_str());
    return 0;
}
