#include "mediacore/encoder/vcu_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mediacore/runtime/logger.h"
#include "platform/host_paths.h"

namespace {

constexpr int kCacheLevel2 = 1400;

std::string fixed_one_digit(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string vcu_config_file_name(int videoid) {
    char name[256];
    std::snprintf(name, sizeof name, "/tmp/encode_%d.cfg", videoid);
    return host::device_path(name);
}

std::string vcu_config_text(const vcu_config_data& d) {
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
    vcu_config_data data;
    data.videoid = videoid;
    data.width = width;
    data.height = height;
    data.FrameRate = fps;
    data.BitRate = bitrate;
    data.MaxBitRate = bitrate;
    return vcu_config_write_file(data);
}

bool vcu_config_write_file(const vcu_config_data& data) {
    const std::string text = vcu_config_text(data);
    LOG_I("vcu_config videoid=%d, data:%s", data.videoid, text.c_str());
    const std::string name = vcu_config_file_name(data.videoid);
    const std::string temp = name + ".tmp";
    // /tmp is shared: a link planted under the temporary name is refused, not followed, and the
    // rename replaces one planted under the real name instead of writing through it.
    unlink(temp.c_str());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        LOG_I("vcu_config %s: open failed: %s", temp.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = write_all(fd, text) && fsync(fd) == 0;
    const int error = ok ? 0 : errno;
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(temp.c_str(), name.c_str()) != 0) ok = false;
    if (!ok) {
        LOG_I("vcu_config %s: write failed: %s", name.c_str(),
              std::strerror(error ? error : errno));
        unlink(temp.c_str());
        return false;
    }
    usleep(1000);
    return true;
}
