/*
 * Pulls one network stream with FFmpeg on a thread of its own and hands audio packets and video
 * units to the owner's callbacks, which run on that thread. Init opens the input and starts the
 * thread; the thread picks the streams, reads packets, converts video to start-code form and
 * closes the input when it ends. The flags running and open steer it: clearing both makes a
 * blocked FFmpeg call give up as well. A stopped puller can be started again with the URL it kept,
 * which opens the input anew.
 */
#include "mediacore/outputs/media/stream_puller.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include "platform/thread_start.h"

namespace {
constexpr int kMaxH265Failures = 60;

// FFmpeg polls this while it blocks, and a non-zero answer aborts the call. Both flags must be 0
// for that: while an input is being opened running may still be 0, and open alone keeps the
// attempt alive.
int interrupt_read(void* opaque) {
    return static_cast<Rtmp_Rtsp*>(opaque)->running == 0 &&
           static_cast<Rtmp_Rtsp*>(opaque)->open == 0;
}

int open_input(Rtmp_Rtsp* p) {
    if (p->first_use) {
        avformat_network_init();
        p->first_use = 0;
    }
    // Allocated here so that the interrupt callback is in place before the open call can block.
    p->format_context = avformat_alloc_context();
    if (!p->format_context) return -1;
    p->format_context->interrupt_callback.callback = interrupt_read;
    p->format_context->interrupt_callback.opaque = p;
    const int ret = avformat_open_input(&p->format_context, p->url.c_str(), nullptr, nullptr);
    if (ret < 0) {
        std::printf("Couldn't open input stream. ret=%d\n", ret);
        p->format_context = nullptr;  // freed by avformat_open_input
        return -1;
    }
    if (avformat_find_stream_info(p->format_context, nullptr) < 0) {
        std::printf("Couldn't find stream information.\n");
        avformat_close_input(&p->format_context);
        return -1;
    }
    return 0;
}

// Frame rate by the stream's average rate, else by packets counted in the last second.
struct RateCounter {
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    int packets = 0;
    int rate = 0;
    int update(const AVStream* stream) {
        if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
            return stream_puller_round_rate(stream->avg_frame_rate.num, stream->avg_frame_rate.den);
        ++packets;
        const auto now = std::chrono::steady_clock::now();
        if (now - since > std::chrono::seconds(1)) {
            // Rounded down to a multiple of 5: 27 packets give 25. Until the first second has
            // passed the rate is 0.
            rate = packets / 5 * 5;
            packets = 0;
            since = now;
        }
        return rate;
    }
};

void deliver_h264(Rtmp_Rtsp* p, const AVPacket* pkt, int rate) {
    const uint8_t* d = pkt->data;
    int n = pkt->size;
    // A leading access unit delimiter (or a stray start code) is not handed on.
    if (n > 6 && d[4] == 9) {
        // Four start code bytes, the header byte 09 and one payload byte make up the six.
        d += 6;
        n -= 6;
    } else if (n > 4 && d[4] == 0) {
        d += 4;
        n -= 4;
    }
    if (p->video_callback) p->video_callback(d, n, 0, 0, rate, 0);
}

void deliver_h265(Rtmp_Rtsp* p, const AVPacket* pkt, int rate) {
    const uint8_t* d = pkt->data;
    int n = pkt->size;
    if (n < 4 || d[2] != 1) return;  // only units behind a three-byte start code
    // 0x46 is the first header byte of an H.265 access unit delimiter; the start code, two header
    // bytes and one payload byte make six bytes.
    if (n > 6 && d[3] == 0x46) {
        d += 6;
        n -= 6;
    }
    if (p->video_callback) p->video_callback(d, n, 0, 0, rate, 0);
}

// Body of the reading thread. The codec is found by trial: video is taken as H.264 until that
// filter fails, and from then on as H.265 until the next init. The packet that failed is not
// delivered.
void Rtmp_Rtsp_Runnable(Rtmp_Rtsp* p) {
    p->thread_active = 1;
    for (int i = 0; i < 100 && p->running; ++i)
        usleep(10000);  // the input settles for a second before reading
    const char* name = p->name.c_str();
    AVFormatContext* ctx = p->format_context;
    std::printf("%s pFormatCtx->nb_streams = %d \n", name,
                ctx ? static_cast<int>(ctx->nb_streams) : 0);
    p->video_stream = p->audio_stream = -1;
    for (unsigned i = 0; ctx && i < ctx->nb_streams; ++i) {
        const int type = ctx->streams[i]->codecpar->codec_type;
        std::printf("%s codecpar->codec_type = %d\n", name, type);
        if (type == AVMEDIA_TYPE_VIDEO && p->video_stream < 0)
            p->video_stream = static_cast<int>(i);
        if (type == AVMEDIA_TYPE_AUDIO && p->audio_stream < 0)
            p->audio_stream = static_cast<int>(i);
    }
    if (p->video_stream < 0) {
        std::printf("%s Didn't find a video stream.\n", name);
    } else {
        p->packet = av_packet_alloc();
        RateCounter rate;
        int h265_failures = 0;
        while (p->running && p->packet) {
            const int ret = av_read_frame(ctx, p->packet);
            if (ret == AVERROR_EOF) break;
            if (ret < 0) {
                // A passing error: try again soon, without spinning.
                if (!p->running) break;
                usleep(10000);
                continue;
            }
            AVStream* stream = ctx->streams[p->packet->stream_index];
            if (p->packet->stream_index == p->audio_stream) {
                if (p->audio_callback) p->audio_callback(p->packet->data, p->packet->size);
            } else if (p->packet->stream_index == p->video_stream) {
                if (!p->m_h265) {
                    if (ffmpeg_bsf_convert(p, "h264_mp4toannexb", p->packet, stream->codecpar) <
                        0) {
                        p->m_h265 = 1;
                        std::printf("%s h264 error set rtmp_rtsp->m_h265 = true\n", name);
                    } else {
                        deliver_h264(p, p->packet, rate.update(stream));
                    }
                } else if (ffmpeg_bsf_convert(p, "hevc_mp4toannexb", p->packet, stream->codecpar) <
                           0) {
                    std::printf("%s H265 data error\n", name);
                    // The count restarts at each good packet, so it takes 61 failures in a row to
                    // give up.
                    if (++h265_failures > kMaxH265Failures) {
                        std::printf("ffmpeg_rtmp_rtsp_uninit...\n");
                        p->running = 0;
                        p->open = 0;
                    }
                } else {
                    h265_failures = 0;
                    deliver_h265(p, p->packet, rate.update(stream));
                }
            }
            // Releases the bytes of this round, whether read or swapped in by the filter, so a
            // callback must copy what it wants to keep.
            av_packet_unref(p->packet);
        }
    }
    // The input is closed before thread_active drops, since init and start take 0 there as leave
    // to open a new one.
    ffmpeg_rtmp_rtsp_close_input(p);
    av_packet_free(&p->packet);
    p->thread_active = 0;
    p->running = 0;
    std::printf("%s Rtmp_Rtsp_Runnable exit\n", name);
}

bool start_thread(Rtmp_Rtsp* p) {
    if (p->thread.joinable()) p->thread.join();
    // Set before the thread exists: its loops test running and would end at once on 0.
    p->running = 1;
    p->thread = host::thread_start(Rtmp_Rtsp_Runnable, p);
    if (!p->thread.joinable()) p->running = 0;
    return p->thread.joinable();
}
}  // namespace

Rtmp_Rtsp::Rtmp_Rtsp(bool first) : first_use(first ? 1 : 0) {}

// Clears the flags first, so that the join is not left waiting on a blocked read. The input is
// closed after the join because the thread uses it until it ends.
Rtmp_Rtsp::~Rtmp_Rtsp() {
    std::printf("ffmpeg_rtmp_rtsp_uninit...\n");
    running = 0;
    open = 0;
    if (thread.joinable()) thread.join();
    ffmpeg_rtmp_rtsp_close_input(this);
    av_packet_free(&packet);
}

int ffmpeg_rtmp_rtsp_init(Rtmp_Rtsp* p, const char* url) {
    if (!p || !url) return -1;
    if (p->thread_active) return -1;  // one input at a time
    p->url = url;
    p->m_h265 = 0;
    // Must be 1 before the open call: running may be 0 here, and interrupt_read would then abort
    // the attempt.
    p->open = 1;
    p->rtmp_category = p->url.find("rtmp") != std::string::npos ? 1 : 0;
    std::printf("%s url=%s || rtmp_category=%d\n", p->name.c_str(),
                stream_puller_masked_url(p->url).c_str(), p->rtmp_category);
    if (open_input(p) < 0) {
        p->open = 0;
        return -1;
    }
    if (!start_thread(p)) {
        std::printf("Rtmp_Rtsp_thread create fail\n");
        ffmpeg_rtmp_rtsp_close_input(p);
        p->open = 0;
        return -1;
    }
    p->video_stream = p->audio_stream = -1;
    return 0;
}

// Asks for the stop and returns without waiting: the thread may still deliver a unit, then closes
// the input itself. The join is left to the next start or the destructor.
void ffmpeg_rtmp_rtsp_uninit(Rtmp_Rtsp* p) {
    if (!p) return;
    std::printf("ffmpeg_rtmp_rtsp_uninit...\n");
    p->running = 0;
    p->open = 0;
}

int ffmpeg_rtmp_rtsp_start(Rtmp_Rtsp* p) {
    if (!p || p->thread_active) return p ? 1 : 0;
    if (p->thread.joinable()) p->thread.join();
    p->open = 1;
    // A finished run has closed its input, so the kept URL is opened again; without one there is
    // nothing to open.
    if (!p->format_context && (p->url.empty() || open_input(p) < 0)) {
        p->open = 0;
        return 0;
    }
    if (!start_thread(p)) {
        std::printf("Rtmp_Rtsp_thread create fail\n");
        return 0;
    }
    return 1;
}

bool ffmpeg_rtmp_rtsp_is_running(const Rtmp_Rtsp* p) {
    return p && p->running;
}

void ffmpeg_rtmp_rtsp_close_input(Rtmp_Rtsp* p) {
    if (p && p->format_context) avformat_close_input(&p->format_context);
}

// Runs one packet through a filter built for this call. Answers 1 when the packet now holds the
// filtered bytes, 0 when the filter gave nothing and the packet is unchanged, and a negative
// FFmpeg error otherwise.
int ffmpeg_bsf_convert(Rtmp_Rtsp*, const char* filter_name, AVPacket* packet,
                       const AVCodecParameters* parameters) {
    const AVBitStreamFilter* filter = av_bsf_get_by_name(filter_name);
    if (!filter || !packet) return AVERROR_BSF_NOT_FOUND;
    AVBSFContext* ctx = nullptr;
    int ret = av_bsf_alloc(filter, &ctx);
    if (ret < 0) return ret;
    if ((ret = avcodec_parameters_copy(ctx->par_in, parameters)) < 0 ||
        (ret = av_bsf_init(ctx)) < 0) {
        av_bsf_free(&ctx);
        return ret;
    }
    // The filter takes its own reference; the caller's packet keeps its bytes until replaced.
    AVPacket* in = av_packet_clone(packet);
    AVPacket* out = av_packet_alloc();
    if (!in || !out) {
        av_packet_free(&in);
        av_packet_free(&out);
        av_bsf_free(&ctx);
        return AVERROR(ENOMEM);
    }
    ret = av_bsf_send_packet(ctx, in);
    if (ret >= 0) ret = av_bsf_receive_packet(ctx, out);
    int result;
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
        result = 0;
    } else if (ret < 0) {
        result = ret;
    } else {
        // The filtered unit may be longer than the packet (parameter sets before a key frame):
        // the packet takes over the filter's buffer.
        av_packet_unref(packet);
        av_packet_move_ref(packet, out);
        // The null packet signals the end of input, so the loop can empty the filter; further
        // units are dropped.
        av_bsf_send_packet(ctx, nullptr);
        while (av_bsf_receive_packet(ctx, out) == 0)
            av_packet_unref(out);
        result = 1;
    }
    av_packet_free(&in);
    av_packet_free(&out);
    av_bsf_free(&ctx);
    return result;
}

// Prepares a URL for the log by putting stars over the login before the @, over all that follows
// the question mark and, for RTMP, over the last of several path elements: of app/key, app stays
// readable.
std::string stream_puller_masked_url(const std::string& url) {
    std::string out = url;
    const size_t scheme = out.find("://");
    const size_t host = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t path = out.find('/', host);
    const size_t at = out.find('@', host);
    // An @ behind the first slash belongs to the path, not to a login.
    if (at != std::string::npos && (path == std::string::npos || at < path)) {
        out.replace(host, at - host, "****");
    }
    const size_t query = out.find('?');
    if (query != std::string::npos) out.replace(query + 1, std::string::npos, "****");
    const size_t new_path = out.find('/', host);
    const size_t end = out.find('?');
    const size_t last = out.rfind('/', end == std::string::npos ? std::string::npos : end);
    // RTMP's last path element is the stream key.
    if (out.rfind("rtmp", 0) == 0 && new_path != std::string::npos && last != std::string::npos &&
        last > new_path) {
        const size_t key_end = end == std::string::npos ? out.size() : end;
        if (key_end > last + 1) out.replace(last + 1, key_end - last - 1, "****");
    }
    return out;
}

// Whole division first, then down to a multiple of 5: 30000 / 1001 gives 29, then 25. Rates under
// 5 give 0.
int stream_puller_round_rate(int num, int den) {
    if (num <= 0 || den <= 0) return 0;
    return num / den / 5 * 5;
}
