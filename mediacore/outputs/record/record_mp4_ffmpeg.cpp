#include "mediacore/outputs/record/record_mp4_ffmpeg.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "common/safe_list.h"
#include "common/time_util.h"
#include "mediacore/outputs/h264/h264_units.h"
#include "mediacore/outputs/record/mp4_fragment_cut.h"
#include "mediacore/runtime/file_cut_back.h"
#include "mediacore/runtime/logger.h"
#include "platform/device_open.h"
#include "platform/mp4v2/device_file_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace {
constexpr uint8_t kNalSps = 7;
constexpr uint8_t kNalPps = 8;
int g_close_wait_ms = 1000;
std::atomic<int64_t> g_last_open_us{-1};  // steady clock at the last successful open

int64_t steady_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// A fragment ends at each key unit, and after 2 s when key units are further apart.
const char* const kFragmentMaxMicroseconds = "2000000";
constexpr int64_t kInterleaveMaxMicroseconds = 1000000;

// Closes the file and frees the writer: the close's result (a negative AVERROR when its last
// bytes could not be written or the file could not be closed), 0 when it went through.
int free_writer(record_mp4_ffmpeg* w) {
    int closed = 0;
    if (w->muxer) {
        if (w->muxer->oformat && !(w->muxer->oformat->flags & AVFMT_NOFILE))
            closed = record_file_output_close(&w->muxer->pb);
        avformat_free_context(w->muxer);
        w->muxer = nullptr;
    }
    av_packet_free(&w->audio_packet);
    av_packet_free(&w->video_packet);
    delete w;
    return closed;
}

record_mp4_ffmpeg* fail(record_mp4_ffmpeg* w, const char* reason) {
    printf("%s\n", reason);
    printf("ffmpeg test %d\n", 307);
    free_writer(w);
    return nullptr;
}

// The SPS and PPS of a unit, each behind a 4-byte start code: the video stream's configuration;
// empty unless the unit holds both.
std::vector<uint8_t> parameter_sets(const uint8_t* d, size_t size) {
    std::vector<uint8_t> out;
    bool sps = false, pps = false;
    for (const NalSpan& nal : h264_split_nal_units(d, size)) {
        const uint8_t type = d[nal.header] & 0x1F;
        if (type != kNalSps && type != kNalPps) continue;
        sps = sps || type == kNalSps;
        pps = pps || type == kNalPps;
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), d + nal.header, d + nal.end);
    }
    if (!sps || !pps) out.clear();
    return out;
}

// Writes the file header with the parameter sets of a key unit; false when it holds none.
bool write_header(record_mp4_ffmpeg* w, const uint8_t* data, size_t size) {
    const std::vector<uint8_t> config = parameter_sets(data, size);
    if (config.empty()) return false;
    AVCodecParameters* vp = w->video_stream->codecpar;
    av_freep(&vp->extradata);
    vp->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!vp->extradata) return false;
    std::memcpy(vp->extradata, config.data(), config.size());
    vp->extradata_size = static_cast<int>(config.size());
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    av_dict_set(&options, "frag_duration", kFragmentMaxMicroseconds, 0);
    // The interleaving queue waits for the stream that is behind; while the audio is silent it
    // would hold 10 s of video back, more than a cut-short file may lose.
    w->muxer->max_interleave_delta = kInterleaveMaxMicroseconds;
    const int ret = avformat_write_header(w->muxer, &options);
    av_dict_free(&options);
    if (ret < 0) return false;
    avio_flush(w->muxer->pb);  // the index is on the disk before the first picture
    w->header_state = 2;
    return true;
}

int write_packet(record_mp4_ffmpeg* w, AVPacket* p) {
    return av_interleaved_write_frame(w->muxer, p);
}

// A write error stays on the file's output; the first one is kept for the recorder to report.
int note_io_error(record_mp4_ffmpeg* w, int ret) {
    const int error = w->muxer->pb && w->muxer->pb->error < 0 ? w->muxer->pb->error : 0;
    if (error < 0 && w->io_error == 0) w->io_error = error;
    return (ret < 0 || error < 0) ? -1 : 1;
}
}  // namespace

int record_mp4_ffmpeg_width(const record_mp4_ffmpeg* w) {
    return w ? w->width : 0;
}
int record_mp4_ffmpeg_height(const record_mp4_ffmpeg* w) {
    return w ? w->height : 0;
}
int record_mp4_ffmpeg_fps(const record_mp4_ffmpeg* w) {
    return w ? w->fps : 0;
}
int record_mp4_ffmpeg_sample_rate(const record_mp4_ffmpeg* w) {
    return w ? w->sample_rate : 0;
}
int record_mp4_ffmpeg_channels(const record_mp4_ffmpeg* w) {
    return w ? w->channels : 0;
}

uint64_t record_mp4_ffmpeg_now_ms() {
    return now_ms();
}

int64_t record_mp4_ffmpeg_us_since_open() {
    const int64_t opened = g_last_open_us.load();
    if (opened < 0) return -1;
    return steady_us() - opened;
}

int record_text_first_byte(const char* text) {
    return text ? static_cast<unsigned char>(text[0]) : 0;
}

void record_mp4_set_close_wait_ms(int ms) {
    g_close_wait_ms = ms;
}

record_mp4_ffmpeg* record_mp4_ffmpeg_init(const char* path, int fps, int width, int height,
                                          int sample_rate, int channels) {
    printf("==dbg %s,%d,will record-->%s ------\n", "record_mp4_ffmpeg_init", 212,
           path ? path : "");
    if (!path || !path[0]) return nullptr;
    auto* w = new (std::nothrow) record_mp4_ffmpeg;
    if (!w) return nullptr;
    std::snprintf(w->path, sizeof(w->path), "%s", path);
    w->width = width;
    w->height = height;
    w->fps = fps;
    w->sample_rate = sample_rate;
    w->channels = channels;

    if (avformat_alloc_output_context2(&w->muxer, nullptr, "mp4", w->path) < 0 || !w->muxer)
        return fail(w, "Could not create output context");
    w->video_stream = avformat_new_stream(w->muxer, nullptr);
    if (!w->video_stream) return fail(w, "Failed allocating output video stream!");
    w->video_stream->id = static_cast<int>(w->muxer->nb_streams) - 1;
    w->video_stream->time_base = AVRational{1, 90000};
    AVCodecParameters* vp = w->video_stream->codecpar;
    vp->codec_type = AVMEDIA_TYPE_VIDEO;
    vp->codec_id = AV_CODEC_ID_H264;
    vp->width = width;
    vp->height = height;

    w->audio_stream = avformat_new_stream(w->muxer, nullptr);
    if (!w->audio_stream) return fail(w, "Failed allocating output audio stream!");
    w->audio_stream->id = static_cast<int>(w->muxer->nb_streams) - 1;
    w->audio_stream->time_base = AVRational{1, 48000};
    AVCodecParameters* ap = w->audio_stream->codecpar;
    ap->codec_type = AVMEDIA_TYPE_AUDIO;
    ap->codec_id = AV_CODEC_ID_AAC;
    ap->format = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&ap->ch_layout, 2);
    ap->sample_rate = 48000;
    ap->frame_size = 1024;
    ap->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!ap->extradata) return fail(w, "Failed allocating output audio stream!");
    ap->extradata[0] = 0x11;
    ap->extradata[1] = 0x90;
    ap->extradata_size = 2;
    av_dump_format(w->muxer, 0, w->path, 1);

    if (!(w->muxer->oformat->flags & AVFMT_NOFILE)) {
        std::string why;
        w->muxer->pb = record_file_output_open(w->path, &why);
        if (!w->muxer->pb) {
            LOG_I("record %s not opened: %s", w->path, why.c_str());
            return fail(w, "open failed");
        }
    }
    w->video_packet = av_packet_alloc();
    if (!w->video_packet) return fail(w, "could not allocate video the packet");
    w->audio_packet = av_packet_alloc();
    if (!w->audio_packet) return fail(w, "could not allocate audio the packet");
    w->open = 1;
    g_last_open_us = steady_us();
    printf("ffmpeg test %d\n", 304);
    return w;
}

namespace {
void free_queued_packet(void* opaque, uint8_t*) {
    safe_list_packet_free(static_cast<SafeListPacket*>(opaque));
}

// `owner`, when given, holds `data`; the packet then refers to it and the muxer may keep it.
int write_video(record_mp4_ffmpeg* w, const uint8_t* data, int size, int64_t ticks,
                AVBufferRef* owner) {
    if (!w || !data || size < 0) return 0;
    if (!w->open) return -1;
    const bool key = h264_is_key_unit(data, static_cast<size_t>(size));
    std::lock_guard<std::mutex> lock(w->mutex);
    if (key && w->header_state == 0 && !write_header(w, data, static_cast<size_t>(size)))
        return note_io_error(w, -1);
    if (w->header_state < 2) return -1;
    if (!w->have_first_video) {
        w->have_first_video = true;
        w->first_video_time = ticks;
    }
    int64_t ts = ticks - w->first_video_time;
    // Two units stamped in the same tick must still reach the muxer in order.
    if (ts <= w->last_video_ts) ts = w->last_video_ts + 1;
    w->last_video_ts = ts;
    AVPacket* p = w->video_packet;
    av_packet_unref(p);
    p->data = const_cast<uint8_t*>(data);
    p->size = size;
    p->buf = owner ? av_buffer_ref(owner) : nullptr;
    p->stream_index = w->video_stream->index;
    p->pts = p->dts = av_rescale_q(ts, AVRational{1, 90000}, w->video_stream->time_base);
    p->flags = key ? AV_PKT_FLAG_KEY : 0;
    const int ret = write_packet(w, p);
    avio_flush(w->muxer->pb);
    return note_io_error(w, ret);
}
}  // namespace

int record_mp4_ffmpeg_write_video(record_mp4_ffmpeg* w, const uint8_t* data, int size,
                                  int64_t time_ms) {
    return write_video(w, data, size, time_ms * 90, nullptr);
}

int record_mp4_ffmpeg_write_video_packet(record_mp4_ffmpeg* w, SafeListPacket* packet,
                                         int64_t time_ms) {
    return record_mp4_ffmpeg_write_video_packet_ticks(w, packet, time_ms * 90);
}

int record_mp4_ffmpeg_write_video_packet_ticks(record_mp4_ffmpeg* w, SafeListPacket* packet,
                                               int64_t ticks) {
    if (!packet) return 0;
    AVBufferRef* owner = av_buffer_create(packet->data, packet->size + kRecordPacketPadding,
                                          free_queued_packet, packet, 0);
    if (!owner) {
        safe_list_packet_free(packet);
        return -1;
    }
    const int result = write_video(w, packet->data, packet->size, ticks, owner);
    av_buffer_unref(&owner);  // the muxer holds its own reference while it needs the data
    return result;
}

int record_mp4_ffmpeg_write_audio(record_mp4_ffmpeg* w, const uint8_t* data, int size,
                                  int64_t time_ms) {
    if (!w || !data || size < 0) return 0;
    if (!w->open) return -1;
    std::lock_guard<std::mutex> lock(w->mutex);
    if (w->header_state < 2) return -1;
    if (!w->have_first_audio) {
        w->have_first_audio = true;
        w->first_audio_time = time_ms;
    }
    // Sound and picture share the file's origin, the first unit's time (the header needs it, so
    // it came first), both on the one monotonic clock: sound that started later starts later.
    int64_t ts = (time_ms * 90 - w->first_video_time) * w->sample_rate / 90000;
    if (ts < 0) return 1;  // taken before the file's first picture
    if (ts <= w->last_audio_ts) ts = w->last_audio_ts + 1;
    w->last_audio_ts = ts;
    AVPacket* p = w->audio_packet;
    av_packet_unref(p);
    p->data = const_cast<uint8_t*>(data);
    p->size = size;
    p->stream_index = w->audio_stream->index;
    p->pts = p->dts = av_rescale_q(ts, AVRational{1, 48000}, w->audio_stream->time_base);
    p->flags = AV_PKT_FLAG_KEY;
    const int ret = write_packet(w, p);
    avio_flush(w->muxer->pb);
    return note_io_error(w, ret);
}

int64_t record_mp4_ffmpeg_written_ms(record_mp4_ffmpeg* w) {
    if (!w) return 0;
    std::lock_guard<std::mutex> lock(w->mutex);
    if (w->last_video_ts < 0) return 0;
    // The last picture lasts one frame time; the last sound frame its 1024 samples (the file's
    // sound time base is 1/48000).
    const int64_t frame = w->fps > 0 ? 90000 / w->fps : 0;
    int64_t end_ms = (w->last_video_ts + frame) / 90;
    if (w->last_audio_ts >= 0) end_ms = std::max(end_ms, (w->last_audio_ts + 1024) / 48);
    return end_ms;
}

int record_mp4_ffmpeg_io_error(const record_mp4_ffmpeg* w) {
    return w ? w->io_error.load() : 0;
}

void record_mp4_ffmpeg_wirte_trailer(record_mp4_ffmpeg* w) {
    if (!w) return;
    printf("record_mp4_ffmpeg_wirte_trailer test:%d\n", 319);
    char path[sizeof(w->path)];
    std::memcpy(path, w->path, sizeof(path));
    w->open = 0;
    delay_ms(static_cast<uint32_t>(g_close_wait_ms));
    int trailer = 0;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        if (w->muxer) {
            printf("record_mp4_ffmpeg_wirte_trailer test:%d\n", 326);
            // The trailer writes the last fragment, which the muxer held back: on a disk that
            // filled meanwhile it fails like any other write.
            if (w->header_state > 1) {
                trailer = av_write_trailer(w->muxer);
                note_io_error(w, trailer);
            }
        }
    }
    const bool headerless = w->header_state < 2;
    int error = w->io_error.load();
    const int closed = free_writer(w);
    if (error == 0) error = trailer < 0 ? trailer : closed < 0 ? closed : 0;
    // Every write of the file counts, the trailer's and the close's last bytes too: one that
    // failed may have left part of a fragment (or of the index) at the end, and the file is cut
    // back to its last whole fragment.
    if (!headerless && error != 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(error, reason, sizeof reason);
        LOG_I("record %s: its writes failed: %s", path, reason);
        cut_back_to_whole_units(path, "fragment", mp4_whole_fragments_end);
    }
    // A file that never got its header holds no picture: it is not left on the disk. Only an
    // empty regular file goes (the path may name a device).
    struct stat st {};
    if (headerless && host::device_stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        host::device_remove(path);
    printf("record_mp4_ffmpeg_wirte_trailer test:%d\n", 353);
}
