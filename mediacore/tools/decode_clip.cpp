// decode_clip: runs the decoder application on a clip as the media engine would for an NDI or
// camera input: the clip's access units go through the decode channel's queue at the clip's rate
// (or F units/s), and an in-process logic peer takes every posted picture at once.
//
//   decode_clip [--chan N] [--fps F] [--dump FILE] CLIP
//
// Prints "REG %08X=%08X" for each register store, "WORD3 %02X=%08X" for each write of a slot's
// word 3 (slot offset, value) and "POSTED n" (pictures the peer took); --dump writes the taken
// pictures (display size, NV12) in the order taken, and FILE.txt names each picture of the clip
// (display order) as "N taken" or "N dropped", or a taken picture as "wrong" when it equals no
// picture of FFmpeg's decode of the clip; with it come "DROPPED n" and "WRONG n". Exits with the
// decoder application's result. The device root
// comes from PEMO_DEVICE_ROOT and is never "/"; the decode device file is made below it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "mediacore/decoder/clip_feeder.h"
#include "mediacore/decoder/decode_feed.h"
#include "mediacore/decoder/decoder_main.h"
#include "mediacore/decoder/logic_windows.h"
#include "mediacore/tools/picture_match.h"
#include "platform/device_root.h"
#include "platform/host_paths.h"
#include "platform/logic_peer/logic_peer.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: decode_clip [--chan N] [--fps F] [--dump FILE] CLIP\n");
    return 2;
}

struct ClipInfo {
    int width = 0;
    int height = 0;
    int level = 0;
    double fps = 0;
};

bool probe(const std::string& path, ClipInfo* info) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    bool ok = avformat_find_stream_info(format, nullptr) >= 0;
    const int index = ok ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    if (index >= 0) {
        const AVStream* s = format->streams[index];
        info->width = s->codecpar->width;
        info->height = s->codecpar->height;
        info->level = s->codecpar->level > 0 ? s->codecpar->level : 40;
        const AVRational rate = s->avg_frame_rate.num ? s->avg_frame_rate : s->r_frame_rate;
        info->fps = rate.den ? av_q2d(rate) : 0;
    }
    ok = ok && index >= 0 && info->width > 0 && info->height > 0 &&
         format->streams[index]->codecpar->codec_id == AV_CODEC_ID_H264;
    avformat_close_input(&format);
    return ok;
}

void on_register(uint32_t reg, uint32_t value) {
    std::printf("REG %08X=%08X\n", reg, value);
    std::fflush(stdout);
}

void on_word3(int channel, uint32_t value) {
    std::printf("WORD3 %02X=%08X\n", 16 + 16 * channel, value);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // Off the device only a device root of its own keeps this off the PC's own files.
    if (!host::device_root_usable("decode_clip")) return 2;
    int channel = 0;
    double fps = 0;
    std::string dump, clip;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--chan" && has_value) {
            channel = std::atoi(argv[++i]);
            if (channel != 0 && channel != 1) return usage();
        } else if (arg == "--fps" && has_value) {
            fps = std::atof(argv[++i]);
            if (!(fps > 0 && fps <= 1000)) return usage();
        } else if (arg == "--dump" && has_value) {
            dump = argv[++i];
        } else if (clip.empty() && !arg.empty() && arg[0] != '-') {
            clip = arg;
        } else {
            return usage();
        }
    }
    if (clip.empty()) return usage();
    ClipInfo info;
    if (!probe(clip, &info)) {
        std::fprintf(stderr, "decode_clip: %s is no H.264 clip ffmpeg can read\n", clip.c_str());
        return 1;
    }
    if (fps <= 0) fps = info.fps > 0 ? info.fps : 30;
    std::vector<AccessUnit> units = split_clip(clip, false);
    if (units.empty()) {
        std::fprintf(stderr, "decode_clip: no access units in %s\n", clip.c_str());
        return 1;
    }
    std::error_code made;
    std::filesystem::create_directories(host::device_path("/dev"), made);
    std::ofstream(host::device_path("/dev/hwcodecDecodeIP")).flush();

    std::FILE* dump_file = dump.empty() ? nullptr : std::fopen(dump.c_str(), "wb");
    if (!dump.empty() && !dump_file) {
        std::fprintf(stderr, "decode_clip: cannot write %s\n", dump.c_str());
        return 1;
    }
    PictureMatch match;
    const bool naming = dump_file && match.load_reference(units);
    if (dump_file && !naming)
        std::fprintf(stderr, "decode_clip: FFmpeg does not decode %s: dropped pictures unnamed\n",
                     clip.c_str());
    logic_peer::LogicPeer peer;
    logic_peer::LogicPeerOptions o;
    o.slots = {};
    o.release_at_once = true;
    o.rate = 1000;
    o.register_log = "-";
    o.on_take = [dump_file, naming, &match](uint32_t, const std::vector<uint8_t>& nv12, int, int) {
        if (dump_file) std::fwrite(nv12.data(), 1, nv12.size(), dump_file);
        if (naming) match.taken(nv12);
    };
    std::string reason;
    if (!peer.start(o, &reason)) {
        std::fprintf(stderr, "decode_clip: %s\n", reason.c_str());
        return 1;
    }
    logic_windows::set_observers(on_register, on_word3);
    QueueFeed feed;
    set_decode_feed(&feed);
    ClipFeeder feeder;
    feeder.start(&feed, channel, std::move(units), fps);
    std::vector<std::string> args = channel_arguments(info.width, info.height, info.level, channel,
                                                      static_cast<int>(info.fps + 0.5) + 10);
    std::vector<char*> words;
    for (std::string& a : args)
        words.push_back(a.data());
    const int result = decoder_main(static_cast<int>(words.size()), words.data());
    feeder.cancel();
    feeder.wait();
    // The last posting may still be on its way to the peer.
    for (int i = 0; i < 100 && (logic_windows::load_slot_word(channel, 0) & 0xF) == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    peer.stop();
    logic_windows::set_observers(nullptr, nullptr);
    set_decode_feed(nullptr);
    if (dump_file) std::fclose(dump_file);
    std::printf("POSTED %u\n", peer.decoder_counters(static_cast<size_t>(channel)).filled);
    if (naming) {
        match.finish();
        std::ofstream(dump + ".txt") << match.listing();
        std::printf("DROPPED %zu\nWRONG %zu\n", match.count(PictureMatch::Fate::kDropped),
                    match.count(PictureMatch::Fate::kWrong));
    }
    return result;
}
