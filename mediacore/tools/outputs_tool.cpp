// Writes a few seconds of a libx264 test pattern (30 fps) and a 1 kHz AAC tone through one of the
// stream writers that the engine does not start, so that a person can play the result:
//
//   outputs_tool flv|mp4v2|ts|tsmux --seconds N --size WxH OUT
//
//   flv    the FLV file writer
//   mp4v2  the MP4 writer on the mp4v2 interface
//   ts     the MPEG-TS file writer (AAC as ADTS), streams set with TsFileSetStreams(1, 2)
//   tsmux  the live MPEG-TS muxer: frames pushed with 90 kHz stamps, its output popped into OUT
//
// Exit status 0 when every frame was written, 1 on a usage error or a failed write.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/outputs/flv/flv_file_writer.h"
#include "mediacore/outputs/record/record_mp4_mp4v2.h"
#include "mediacore/outputs/ts/ts_file_writer.h"
#include "mediacore/outputs/ts/ts_mux.h"
#include "mediacore/tools/pattern_source.h"

namespace {
constexpr int kFps = 30;
constexpr int kSampleRate = 48000;

struct Options {
    std::string mode;
    int seconds = 5;
    int width = 1280, height = 720;
    std::string out;
};

// One writer behind the feed loop. Each call answers false when the writer failed.
struct Sink {
    std::function<bool(const MediaUnit&, int64_t ms)> video;
    std::function<bool(const MediaUnit&, int64_t ms)> audio;
    std::function<bool()> close;
};

bool open_flv(const Options& o, Sink* sink) {
    FlvWriter* w = flv_writer_open(o.out.c_str(), kFps, o.width, o.height, 1, kSampleRate, 2, 16);
    if (!w) return false;
    sink->video = [w](const MediaUnit& u, int64_t ms) {
        flv_writer_write_video(w, u.data(), static_cast<int>(u.size()), static_cast<int32_t>(ms));
        return !w->write_failed;
    };
    sink->audio = [w](const MediaUnit& a, int64_t ms) {
        flv_writer_write_audio(w, a.data(), static_cast<int>(a.size()), static_cast<int32_t>(ms));
        return !w->write_failed;
    };
    sink->close = [w] { return flv_writer_close(w) == 0; };
    return true;
}

bool open_mp4v2(const Options& o, Sink* sink) {
    record_mp4_mp4v2* w =
        record_mp4_mp4v2_init(o.out.c_str(), kFps, o.width, o.height, kSampleRate, 2, 0, 1);
    if (!w) return false;
    auto first = std::make_shared<bool>(true);
    sink->video = [w, first](const MediaUnit& u, int64_t ms) {
        const int r = record_mp4_mp4v2_write_video(w, u.data(), static_cast<int>(u.size()), ms,
                                                   *first ? 1 : 0);
        *first = false;
        return r == 1;
    };
    sink->audio = [w](const MediaUnit& a, int64_t ms) {
        return record_mp4_mp4v2_write_audio(w, a.data(), static_cast<int>(a.size()), ms, 0) == 1;
    };
    sink->close = [w] {
        record_mp4_mp4v2_close(w);
        return true;
    };
    return true;
}

bool open_ts(const Options& o, Sink* sink) {
    TsFileWriter* w = TsFileOpen(o.out.c_str());
    if (!w) return false;
    if (TsFileSetStreams(w, 1, kTsFileH264) < 0) {
        TsFileClose(w);
        return false;
    }
    sink->video = [w](const MediaUnit& u, int64_t ms) {
        return TsFileWriteFrame(w, u.data(), static_cast<uint32_t>(u.size()), ms * 90, 0,
                                kTsFileH264) >= 0;
    };
    sink->audio = [w](const MediaUnit& a, int64_t ms) {
        const MediaUnit adts = adts_wrap(a);
        return TsFileWriteFrame(w, adts.data(), static_cast<uint32_t>(adts.size()), ms * 90, 1,
                                kTsFileAudio) >= 0;
    };
    sink->close = [w] { return TsFileClose(w) == 0; };
    return true;
}

// The muxer's output goes to the file as the builder makes it; pushes wait while a ring is full.
bool open_tsmux(const Options& o, Sink* sink) {
    FILE* out = std::fopen(o.out.c_str(), "wb");
    if (!out) return false;
    if (!TsMuxStart()) {
        std::fclose(out);
        return false;
    }
    auto buffer = std::make_shared<std::vector<uint8_t>>(4u << 20);
    auto failed = std::make_shared<bool>(false);
    auto drain = [out, buffer, failed] {
        uint32_t length = 0;
        int n = 0;
        while (PopTsData(buffer->data(), static_cast<uint32_t>(buffer->size()), &length)) {
            if (std::fwrite(buffer->data(), 1, length, out) != length) *failed = true;
            ++n;
        }
        return n;
    };
    auto push = [drain](int (*push_es)(const uint8_t*, uint32_t, int64_t), const MediaUnit& data,
                        int64_t stamp) {
        for (int attempt = 0; attempt < 2000; ++attempt) {
            if (push_es(data.data(), static_cast<uint32_t>(data.size()), stamp)) return true;
            drain();
            usleep(1000);
        }
        return false;
    };
    sink->video = [push, drain](const MediaUnit& u, int64_t ms) {
        const bool ok = push(PushVideoEs, u, ms * 90);
        drain();
        return ok;
    };
    sink->audio = [push](const MediaUnit& a, int64_t ms) {
        return push(PushAudioEs, adts_wrap(a), ms * 90);
    };
    sink->close = [out, drain, failed] {
        // The builder has nothing left once its output stays empty for a while.
        auto idle_since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - idle_since < std::chrono::milliseconds(300)) {
            if (drain() > 0) idle_since = std::chrono::steady_clock::now();
            usleep(5000);
        }
        TsMuxStop();
        const bool closed = std::fclose(out) == 0;
        return closed && !*failed;
    };
    return true;
}

struct Mode {
    const char* name;
    bool (*open)(const Options&, Sink*);
};
constexpr Mode kModes[] = {
    {"flv", open_flv},
    {"mp4v2", open_mp4v2},
    {"ts", open_ts},
    {"tsmux", open_tsmux},
};

int usage() {
    std::fprintf(stderr, "usage: outputs_tool flv|mp4v2|ts|tsmux [--seconds N] [--size WxH] OUT\n");
    return 1;
}

bool parse(int argc, char** argv, Options* o) {
    if (argc < 3) return false;
    o->mode = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            o->seconds = std::atoi(argv[++i]);
        } else if (a == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &o->width, &o->height) != 2) return false;
        } else if (o->out.empty() && a.rfind("--", 0) != 0) {
            o->out = a;
        } else {
            return false;
        }
    }
    return !o->out.empty() && o->seconds > 0 && o->seconds <= 3600 && o->width >= 16 &&
           o->height >= 16 && o->width % 2 == 0 && o->height % 2 == 0 && o->width <= 4096 &&
           o->height <= 2304;
}
}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, &o)) return usage();
    const Mode* mode = nullptr;
    for (const Mode& m : kModes)
        if (o.mode == m.name) mode = &m;
    if (!mode) return usage();

    PatternSource source(o.width, o.height, kFps, o.width * o.height * 3);
    if (!source.ok()) {
        std::fprintf(stderr, "libx264 or the AAC encoder is not available\n");
        return 1;
    }
    Sink sink;
    if (!mode->open(o, &sink)) {
        std::fprintf(stderr, "cannot open %s for %s\n", o.out.c_str(), mode->name);
        return 1;
    }
    const int64_t frames = static_cast<int64_t>(o.seconds) * kFps;
    const int64_t audio_frames = static_cast<int64_t>(o.seconds) * kSampleRate / 1024;
    int64_t v = 0, a = 0;
    bool ok = true;
    // Frames in time order, audio first on equal times (the muxer waits for both streams).
    while (ok && (v < frames || a < audio_frames)) {
        const int64_t video_ms = v * 1000 / kFps;
        const int64_t audio_ms = a * 1024 * 1000 / kSampleRate;
        if (a < audio_frames && (v >= frames || audio_ms <= video_ms)) {
            const MediaUnit frame = source.next_audio();
            ok = !frame.empty() && sink.audio(frame, audio_ms);
            ++a;
        } else {
            const MediaUnit unit = source.next_video();
            ok = !unit.empty() && sink.video(unit, video_ms);
            ++v;
        }
    }
    ok = sink.close() && ok;
    std::fprintf(stderr, "%s: %lld video and %lld audio frames into %s%s\n", mode->name,
                 static_cast<long long>(v), static_cast<long long>(a), o.out.c_str(),
                 ok ? "" : " (failed)");
    return ok ? 0 : 1;
}
