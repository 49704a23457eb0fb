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
#include <vector>

#include "mediacore/encoder/kit_encode_options.h"
#include "mediacore/encoder/pattern_encode.h"
#include "platform/device_root.h"
#include "platform/logic_peer/picture_pattern.h"
#include "platform/vcu/kit_picformat.h"

namespace {

int usage() {
    std::cerr << "usage: kit_encode --codec avc|hevc --size WxH --fps N --frames N --gop N "
                 "[--bitrate KBITS] -o FILE\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Off the device only a device root of its own keeps this off the PC's own files.
    if (!host::device_root_usable("kit_encode")) return 2;
    PatternEncodeOptions o;
    std::string reason;
    if (!ParseKitEncodeOptions(std::vector<std::string>(argv + 1, argv + argc), &o, &reason)) {
        std::cerr << "kit_encode: " << reason << "\n";
        return usage();
    }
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
