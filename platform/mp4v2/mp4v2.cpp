/*
 * Answers MP4 writing calls by muxing a real MP4 with FFmpeg, and logs the calls with copies of
 * their arguments for mp4v2_calls to hand out. Tracks and their configuration are collected first;
 * the first video sample with both parameter sets present writes the header, which fixes the
 * tracks. Audio that comes earlier is held and written right after the header. MP4Close starts the
 * file itself if samples are still held, then writes the trailer and frees the handle. A mutex
 * guards the log, while a file handle has no lock of its own.
 */
#include "mp4v2.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/device_open.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "platform/mp4v2/device_file_output.h"

namespace {

std::mutex log_mutex;
std::vector<Mp4v2Call> call_log;

// Copies bytes and text, so the log stays valid after the caller's buffers are gone. The entry is
// built before the lock is taken, which keeps the locked part to one push.
void record(const char* name, std::vector<int64_t> args, const uint8_t* bytes = nullptr,
            size_t size = 0, const char* text = nullptr) {
    Mp4v2Call call;
    call.name = name;
    call.args = std::move(args);
    if (bytes && size) call.bytes.assign(bytes, bytes + size);
    if (text) call.text = text;
    std::lock_guard<std::mutex> lock(log_mutex);
    call_log.push_back(std::move(call));
}

struct Sample {
    std::vector<uint8_t> bytes;
    int64_t dts;
    int64_t duration;
    bool sync;
};

// Times count in units of time_scale. next_dts is the sum of the durations so far, held keeps
// samples that wait for the header, and stream belongs to the muxer and is null until
// write_header.
struct Track {
    MP4TrackId id = 0;
    bool video = false;
    uint32_t time_scale = 0;
    MP4Duration sample_duration = 0;
    uint16_t width = 0, height = 0;
    uint8_t profile = 0, compatibility = 0, level = 0;
    std::vector<std::vector<uint8_t>> sps, pps;
    std::vector<uint8_t> es_config;
    int64_t channels = 2;
    int64_t avg_bitrate = 0;
    int64_t next_dts = 0;
    AVStream* stream = nullptr;
    std::vector<Sample> held;
};
}  // namespace

// failed is set when the header cannot be written and is not cleared: later samples are refused,
// while the handle still needs MP4Close.
struct Mp4v2File {
    std::string path;
    uint32_t time_scale = 90000;
    std::vector<Track> tracks;
    AVFormatContext* muxer = nullptr;
    bool header_written = false;
    bool failed = false;
};

namespace {
// Returns null for a null handle as well as for an unknown id, so callers that test the result
// first may then use f. The pointer goes stale when a track is added, because the vector may move.
Track* find_track(MP4FileHandle f, MP4TrackId id) {
    if (!f) return nullptr;
    for (Track& t : f->tracks)
        if (t.id == id) return &t;
    return nullptr;
}

// AVCDecoderConfigurationRecord from the track's parameter sets.
std::vector<uint8_t> avcc_of(const Track& t) {
    // The record starts with version 1. 0xFF holds the length size minus one, 3, in its two low
    // bits, so NAL lengths are four bytes. The last byte has its top three bits set and the SPS
    // count below them: 0xE1 for one set.
    std::vector<uint8_t> out = {
        1,       t.profile, t.compatibility,
        t.level, 0xFF,      static_cast<uint8_t>(0xE0 | (t.sps.size() & 0x1F))};
    for (const auto& s : t.sps) {
        out.push_back(static_cast<uint8_t>(s.size() >> 8));
        out.push_back(static_cast<uint8_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    out.push_back(static_cast<uint8_t>(t.pps.size()));
    for (const auto& p : t.pps) {
        out.push_back(static_cast<uint8_t>(p.size() >> 8));
        out.push_back(static_cast<uint8_t>(p.size()));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

void set_extradata(AVCodecParameters* par, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    // FFmpeg needs zeroed padding after the extradata, and the size set below leaves it out. The
    // memory goes with the stream's parameters when the muxer is freed.
    par->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) return;
    std::memcpy(par->extradata, bytes.data(), bytes.size());
    par->extradata_size = static_cast<int>(bytes.size());
}

// Builds the streams from the tracks as they stand. A call after success returns at once; after a
// failure it keeps refusing, since the muxer is left half built for MP4Close to free.
bool write_header(MP4FileHandle f) {
    if (f->header_written) return true;
    if (f->failed) return false;
    if (avformat_alloc_output_context2(&f->muxer, nullptr, "mp4", f->path.c_str()) < 0) {
        f->failed = true;
        return false;
    }
    for (Track& t : f->tracks) {
        t.stream = avformat_new_stream(f->muxer, nullptr);
        if (!t.stream) {
            f->failed = true;
            return false;
        }
        AVCodecParameters* par = t.stream->codecpar;
        t.stream->time_base = AVRational{1, static_cast<int>(t.time_scale ? t.time_scale : 1)};
        if (t.video) {
            par->codec_type = AVMEDIA_TYPE_VIDEO;
            par->codec_id = AV_CODEC_ID_H264;
            par->width = t.width;
            par->height = t.height;
            set_extradata(par, avcc_of(t));
        } else {
            par->codec_type = AVMEDIA_TYPE_AUDIO;
            par->codec_id = AV_CODEC_ID_AAC;
            par->sample_rate = static_cast<int>(t.time_scale);
            av_channel_layout_default(&par->ch_layout, static_cast<int>(t.channels));
            par->bit_rate = t.avg_bitrate;
            set_extradata(par, t.es_config);
        }
    }
    // The output is stored in pb before the header is written, so MP4Close finds it there even if
    // the header fails.
    if (!(f->muxer->pb = record_file_output_open(f->path, nullptr)) ||
        avformat_write_header(f->muxer, nullptr) < 0) {
        f->failed = true;
        return false;
    }
    f->header_written = true;
    return true;
}

bool mux(MP4FileHandle f, Track& t, const Sample& s) {
    AVPacket* p = av_packet_alloc();
    if (!p) return false;
    // The packet borrows the sample's bytes. As it has no reference-counted buffer, FFmpeg copies
    // the data before queueing it, so the sample may go after the call.
    p->data = const_cast<uint8_t*>(s.bytes.data());
    p->size = static_cast<int>(s.bytes.size());
    p->stream_index = t.stream->index;
    const AVRational scale{1, static_cast<int>(t.time_scale ? t.time_scale : 1)};
    // Writing the header may change the stream's time base, hence the conversion from the track's
    // scale.
    p->dts = p->pts = av_rescale_q(s.dts, scale, t.stream->time_base);
    p->duration = av_rescale_q(s.duration, scale, t.stream->time_base);
    if (s.sync) p->flags |= AV_PKT_FLAG_KEY;
    const int ret = av_interleaved_write_frame(f->muxer, p);
    av_packet_free(&p);
    return ret >= 0;
}

// Goes track by track and leaves the ordering by time to the interleaved write. mux stands before
// && so that a failed sample does not keep the later ones from being tried.
bool flush_held(MP4FileHandle f) {
    bool ok = true;
    for (Track& t : f->tracks) {
        for (const Sample& s : t.held)
            ok = mux(f, t, s) && ok;
        t.held.clear();
    }
    return ok;
}
}  // namespace

MP4FileHandle MP4Create(const char* file_name, uint32_t flags, uint32_t time_scale) {
    record("MP4Create", {flags, time_scale}, nullptr, 0, file_name);
    if (!file_name) return MP4_INVALID_FILE_HANDLE;
    // The file exists from the create on, as with the real library.
    FILE* probe = host::device_fopen(file_name, "wb");
    if (!probe) return MP4_INVALID_FILE_HANDLE;
    std::fclose(probe);
    auto* f = new Mp4v2File;
    f->path = file_name;
    f->time_scale = time_scale;
    return f;
}

bool MP4SetTimeScale(MP4FileHandle f, uint32_t time_scale) {
    record("MP4SetTimeScale", {time_scale});
    if (!f) return false;
    f->time_scale = time_scale;
    return true;
}

MP4TrackId MP4AddAudioTrack(MP4FileHandle f, uint32_t time_scale, MP4Duration sample_duration,
                            uint8_t audio_type) {
    record("MP4AddAudioTrack", {time_scale, static_cast<int64_t>(sample_duration), audio_type});
    // The header fixes the set of streams, so no track is taken after it. Ids start at 1 in the
    // order of adding.
    if (!f || f->header_written || audio_type != MP4_MPEG4_AUDIO_TYPE) return MP4_INVALID_TRACK_ID;
    Track t;
    t.id = static_cast<MP4TrackId>(f->tracks.size() + 1);
    t.time_scale = time_scale;
    t.sample_duration = sample_duration;
    f->tracks.push_back(t);
    return t.id;
}

void MP4SetAudioProfileLevel(MP4FileHandle, uint8_t value) {
    record("MP4SetAudioProfileLevel", {value});
}

bool MP4SetTrackESConfiguration(MP4FileHandle f, MP4TrackId track, const uint8_t* config,
                                uint32_t size) {
    record("MP4SetTrackESConfiguration", {track}, config, size);
    Track* t = find_track(f, track);
    if (!t || !config) return false;
    t->es_config.assign(config, config + size);
    return true;
}

bool MP4SetTrackIntegerProperty(MP4FileHandle f, MP4TrackId track, const char* name,
                                int64_t value) {
    record("MP4SetTrackIntegerProperty", {track, value}, nullptr, 0, name);
    Track* t = find_track(f, track);
    if (!t || !name) return false;
    const std::string key = name;
    // Names are matched by a part of them. An unknown name or a channel count outside 1 to 8 still
    // returns true and leaves the track as it was.
    if (key.find("channels") != std::string::npos && value > 0 && value <= 8) t->channels = value;
    if (key.find("avgBitrate") != std::string::npos) t->avg_bitrate = value;
    return true;
}

bool MP4SetTrackTimeScale(MP4FileHandle f, MP4TrackId track, uint32_t time_scale) {
    record("MP4SetTrackTimeScale", {track, time_scale});
    Track* t = find_track(f, track);
    if (!t || time_scale == 0 || f->header_written) return false;
    t->time_scale = time_scale;
    return true;
}

MP4TrackId MP4AddH264VideoTrack(MP4FileHandle f, uint32_t time_scale, MP4Duration sample_duration,
                                uint16_t width, uint16_t height, uint8_t profile,
                                uint8_t compatibility, uint8_t level,
                                uint8_t length_size_minus_one) {
    record("MP4AddH264VideoTrack", {time_scale, static_cast<int64_t>(sample_duration), width,
                                    height, profile, compatibility, level, length_size_minus_one});
    // 3 means four-byte NAL lengths, which avcc_of writes as a fixed value. Samples go to the
    // muxer unchanged, so they have to use that size.
    if (!f || f->header_written || length_size_minus_one != 3) return MP4_INVALID_TRACK_ID;
    Track t;
    t.id = static_cast<MP4TrackId>(f->tracks.size() + 1);
    t.video = true;
    t.time_scale = time_scale;
    t.sample_duration = sample_duration;
    t.width = width;
    t.height = height;
    t.profile = profile;
    t.compatibility = compatibility;
    t.level = level;
    f->tracks.push_back(t);
    return t.id;
}

void MP4SetVideoProfileLevel(MP4FileHandle, uint8_t value) {
    record("MP4SetVideoProfileLevel", {value});
}

void MP4AddH264SequenceParameterSet(MP4FileHandle f, MP4TrackId track, const uint8_t* sps,
                                    uint16_t size) {
    record("MP4AddH264SequenceParameterSet", {track}, sps, size);
    Track* t = find_track(f, track);
    if (!t || !sps || !size || f->header_written) return;
    // A set sent again byte for byte is not stored twice, so the count in the avcC record covers
    // distinct sets.
    for (const auto& s : t->sps)
        if (s.size() == size && std::memcmp(s.data(), sps, size) == 0) return;
    t->sps.emplace_back(sps, sps + size);
}

void MP4AddH264PictureParameterSet(MP4FileHandle f, MP4TrackId track, const uint8_t* pps,
                                   uint16_t size) {
    record("MP4AddH264PictureParameterSet", {track}, pps, size);
    Track* t = find_track(f, track);
    if (!t || !pps || !size || f->header_written) return;
    for (const auto& p : t->pps)
        if (p.size() == size && std::memcmp(p.data(), pps, size) == 0) return;
    t->pps.emplace_back(pps, pps + size);
}

bool MP4WriteSample(MP4FileHandle f, MP4TrackId track, const uint8_t* bytes, uint32_t size,
                    MP4Duration duration, MP4Duration rendering_offset, bool is_sync) {
    record("MP4WriteSample",
           {track, size, static_cast<int64_t>(duration), static_cast<int64_t>(rendering_offset),
            is_sync ? 1 : 0},
           bytes, size);
    Track* t = find_track(f, track);
    if (!t || !bytes || size == 0 || f->failed) return false;
    Sample s;
    s.bytes.assign(bytes, bytes + size);
    // MP4_INVALID_DURATION asks for the track's default. Samples follow one another without gaps:
    // three of 3000 get dts 0, 3000 and 6000.
    s.duration =
        static_cast<int64_t>(duration == MP4_INVALID_DURATION ? t->sample_duration : duration);
    s.dts = t->next_dts;
    s.sync = is_sync;
    t->next_dts += s.duration;
    if (!f->header_written) {
        // Before the header, audio waits, video without both SPS and PPS is refused, and video
        // with both writes the header, then the held samples, then itself.
        if (!t->video || t->sps.empty() || t->pps.empty()) {
            if (t->video) return false;  // no configuration to start the file with
            t->held.push_back(std::move(s));
            return true;
        }
        if (!write_header(f) || !flush_held(f)) return false;
    }
    return mux(f, *t, s);
}

void MP4Close(MP4FileHandle f, uint32_t flags) {
    record("MP4Close", {flags});
    if (!f) return;
    bool has_held = false;
    for (const Track& t : f->tracks)
        has_held = has_held || !t.held.empty();
    // Covers a file whose audio waited for a video sample that did not come. With nothing held and
    // no header, the file stays empty as MP4Create left it.
    if (!f->header_written && has_held && write_header(f)) flush_held(f);
    if (f->header_written) av_write_trailer(f->muxer);
    if (f->muxer) {
        // Comes after the trailer, which is still written through pb. pb is null if the output
        // could not be opened, and the close accepts that.
        record_file_output_close(&f->muxer->pb);
        avformat_free_context(f->muxer);
    }
    delete f;
}

// Returns a copy, so the caller can read it while further calls are logged.
std::vector<Mp4v2Call> mp4v2_calls() {
    std::lock_guard<std::mutex> lock(log_mutex);
    return call_log;
}

void mp4v2_clear_calls() {
    std::lock_guard<std::mutex> lock(log_mutex);
    call_log.clear();
}
