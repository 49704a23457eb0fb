/*
 * Turns an encode channel's settings record into text and puts that text on disk under a name
 * built from the video id. The usual path starts in vcu_config_data_init, which fills a record and
 * hands it to vcu_config_write_file; that builds the text and the name, then replaces the file in
 * one step. Nothing is kept between calls, so two writes for the same id meet only at the file,
 * where the later rename wins.
 */
#include "mediacore/encoder/vcu_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/atomic_write.h"
#include "mediacore/runtime/logger.h"
#include "platform/host_paths.h"

namespace {

constexpr int kCacheLevel2 = 1400;

// Rounds to one decimal, so 1.0 becomes "1.0" where std::to_string would give "1.000000". The
// decimal sign follows the process's C locale.
std::string fixed_one_digit(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

std::string vcu_config_file_name(int videoid) {
    char name[256];
    std::snprintf(name, sizeof name, "/tmp/encode_%d.cfg", videoid);
    return host::device_path(name);
}

std::string vcu_config_text(const vcu_config_data& d) {
    // Order matters: a key belongs to the bracketed section above it, so a new key has to go in
    // among its own section's lines.
    const std::string lines[] = {
        "[INPUT]",
        "YUVFile=2160p60.yuv",
        "Width=" + std::to_string(d.width),
        "Height=" + std::to_string(d.height),
        "Format=" + d.Format,
        "[RATE_CONTROL]",
        "RateCtrlMode=" + d.RateCtrlMode,
        "FrameRate=" + std::to_string(d.FrameRate),
        "BitRate=" + std::to_string(d.BitRate),
        "MaxBitRate=" + std::to_string(d.MaxBitRate),
        "SliceQP=" + std::to_string(d.SliceQP),
        "CPBSize=" + fixed_one_digit(d.CPBSize),
        "InitialDelay=" + fixed_one_digit(d.InitialDelay),
        "[GOP]",
        "GopCtrlMode=" + d.GopCtrlMode,
        "Gop.Length=" + d.GopLength,
        "Gop.NumB=" + d.GopNumB,
        "Gop.FreqIDR=" + d.GopFreqIDR,
        "[SETTINGS]",
        "Profile=" + d.Profile,
        "Level=" + std::to_string(d.Level),
        "ChromaMode=" + d.ChromaMode,
        "BitDepth=" + std::to_string(d.BitDepth),
        "NumSlices=" + std::to_string(d.NumSlices),
        "QPCtrlMode=" + d.QPCtrlMode,
        "ScalingList=" + d.ScalingList,
        "EntropyMode=" + d.EntropyMode,
        "LoopFilter=" + d.LoopFilter,
        "CacheLevel2=" + std::to_string(kCacheLevel2),
        "[RUN]",
        "Loop=" + d.Loop,
        "FirstPicture=" + std::to_string(d.FirstPicture),
    };
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

bool vcu_config_data_init(int videoid, int width, int height, int fps, int bitrate) {
    LOG_I("vcu_config_data_init videoid:%d, width:%d, height:%d, fps:%d, bitrate:%d", videoid,
          width, height, fps, bitrate);
    // Fields not set below keep the defaults of the struct.
    vcu_config_data data;
    data.videoid = videoid;
    data.width = width;
    data.height = height;
    data.FrameRate = fps;
    data.BitRate = bitrate;
    // Peak and target are equal, matching the default CBR mode: 8000 gives both BitRate=8000 and
    // MaxBitRate=8000.
    data.MaxBitRate = bitrate;
    return vcu_config_write_file(data);
}

bool vcu_config_write_file(const vcu_config_data& data) {
    const std::string text = vcu_config_text(data);
    LOG_I("vcu_config videoid=%d, data:%s", data.videoid, text.c_str());
    const std::string name = vcu_config_file_name(data.videoid);
    // /tmp is shared: the atomic write never follows a link planted under the temporary name, and
    // its rename replaces one planted under the real name instead of writing through it.
    int error = 0;
    if (!atomic_write(name, text.data(), text.size(), &error)) {
        LOG_I("vcu_config %s: write failed: %s", name.c_str(), std::strerror(error));
        return false;
    }
    // The calling thread pauses for one millisecond, after a successful write only.
    usleep(1000);
    return true;
}
