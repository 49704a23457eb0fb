// Stream puller: opens an RTMP or RTSP URL (or any input FFmpeg reads) and, on a read thread of
// its own, turns the video packets into Annex B access units for the video callback and hands
// the audio packets as read to the audio callback. Callbacks run on the read thread; the data is
// valid only during the call.
//
// The owner starts it with ffmpeg_rtmp_rtsp_init, stops it with ffmpeg_rtmp_rtsp_uninit (the
// read loop ends within one read: blocking reads are interrupted) and destroys it, which waits
// for the read thread. The read loop ends by itself at the end of the input.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

struct AVFormatContext;
struct AVPacket;
struct AVCodecParameters;

class Rtmp_Rtsp {
  public:
    // data, size, 0, 0, frame rate, 0
    using VideoCallback = std::function<void(const uint8_t*, int, int, int, int, int)>;
    using AudioCallback = std::function<void(const uint8_t*, int)>;

    explicit Rtmp_Rtsp(bool first_use = true);
    ~Rtmp_Rtsp();
    Rtmp_Rtsp(const Rtmp_Rtsp&) = delete;
    Rtmp_Rtsp& operator=(const Rtmp_Rtsp&) = delete;

    VideoCallback video_callback;
    AudioCallback audio_callback;
    std::atomic<uint8_t> running{0};
    std::thread thread;
    std::string url;
    uint8_t first_use = 0;
    uint8_t rtmp_category = 0;
    std::atomic<uint8_t> m_h265{0};
    std::atomic<uint8_t> thread_active{0};
    std::atomic<uint8_t> open{0};
    AVFormatContext* format_context = nullptr;
    AVPacket* packet = nullptr;
    int video_stream = -1;
    int audio_stream = -1;
    std::string name = "null";
};

// 0 when the input is open and the read thread runs; -1 on failure.
int ffmpeg_rtmp_rtsp_init(Rtmp_Rtsp* puller, const char* url);
// Asks the read loop to stop (running := 0, open := 0).
void ffmpeg_rtmp_rtsp_uninit(Rtmp_Rtsp* puller);
// Starts the read thread again (the input is opened again when it was closed); 1, or 0.
int ffmpeg_rtmp_rtsp_start(Rtmp_Rtsp* puller);
bool ffmpeg_rtmp_rtsp_is_running(const Rtmp_Rtsp* puller);
void ffmpeg_rtmp_rtsp_close_input(Rtmp_Rtsp* puller);
// Runs one packet through a bit-stream filter: 1 with the filtered bytes in the packet (it gets
// a buffer large enough), 0 when the filter needs more input or is at the end, or FFmpeg's error.
int ffmpeg_bsf_convert(Rtmp_Rtsp* puller, const char* filter, AVPacket* packet,
                       const AVCodecParameters* parameters);
// The URL as printed: user information and the stream key (last path element, query) as "****".
std::string stream_puller_masked_url(const std::string& url);
// Frame rate rounded down to a multiple of 5.
int stream_puller_round_rate(int num, int den);
