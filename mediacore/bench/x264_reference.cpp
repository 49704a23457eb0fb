#include "mediacore/bench/x264_reference.h"

#include <cstdio>

#include "platform/vcu/kit_encoder.h"

namespace bench {

std::string x264_reference_threads(const X264Channel& c) {
    return std::to_string(AL_SoftCodec_ThreadsFor(c.width, c.height, c.fps)) + " slice";
}

std::vector<std::string> x264_reference_options(const X264Channel& c) {
    const int threads = AL_SoftCodec_ThreadsFor(c.width, c.height, c.fps);
    const std::string rate = std::to_string(c.kbps) + "k";
    const std::string buffer = std::to_string(static_cast<int>(c.kbps * c.cpb_seconds)) + "k";
    char level[16];
    std::snprintf(level, sizeof level, "%d.%d", c.level / 10, c.level % 10);
    // The stand-in runs slice threads: libx264 then cuts each picture into one slice per thread.
    std::string params =
        "rc-lookahead=0:sync-lookahead=0:lookahead-threads=1:mbtree=0:b-adapt=0:scenecut=0:aud=0:"
        "repeat-headers=1:keyint=infinite:qpmin=0:qpmax=51:level=" +
        std::string(level) + ":sliced-threads=1" + ":slices=" + std::to_string(c.slices);
    return {"-c:v", "libx264", "-pix_fmt", "nv12", "-preset", AL_SoftCodec_Preset(), "-tune",
            "zerolatency", "-profile:v", "high", "-threads", std::to_string(threads),
            "-thread_type", "slice", "-forced-idr", "1",
            // The stand-in runs libx264 without a key-picture interval and forces each IDR picture.
            "-force_key_frames", "expr:eq(mod(n," + std::to_string(c.gop) + "),0)", "-keyint_min",
            "2147483647", "-bf", "0", "-b:v", rate, "-maxrate", rate, "-bufsize", buffer,
            "-rc_init_occupancy", buffer, "-x264-params", params};
}

}  // namespace bench
