// MP4 writer over libavformat: H.264 access units (Annex B) and raw AAC frames into one file.
//
// The file header is written with the first key unit (h264_is_key_unit) that carries SPS and PPS,
// which become the video stream's configuration; video before it and audio before the header are
// refused. A file closed before its header is removed, so no empty recording stays behind.
//
// The file is a fragmented MP4: the index (moov) comes first, then a fragment at each key unit and
// at least every 2 s, each written out whole. A file cut short by a kill, a power cut, a full or a
// pulled disk stays playable up to its last complete fragment, and the writer keeps no index that
// grows with the file. A normal close adds the fragments' random-access index, for seeking.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

struct AVFormatContext;
struct AVStream;
struct AVPacket;
struct SafeListPacket;

// Zeroed bytes behind a packet's data that libavcodec's readers may look at.
constexpr int kRecordPacketPadding = 64;

struct record_mp4_ffmpeg {
    uint8_t open = 0;
    int32_t width = 0, height = 0, fps = 0;
    int32_t sample_rate = 0, channels = 0;
    int64_t first_audio_time = 0, first_video_time = 0;
    bool have_first_audio = false, have_first_video = false;
    int64_t last_video_ts = -1, last_audio_ts = -1;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    AVPacket* audio_packet = nullptr;
    AVPacket* video_packet = nullptr;
    int32_t header_state = 0;  // 0 until the file header is written, then 2
    std::mutex mutex;
    AVFormatContext* muxer = nullptr;
    char path[2048] = {};
    std::atomic<int> io_error{0};  // the file's first write error (a negative AVERROR), 0 none
};

record_mp4_ffmpeg* record_mp4_ffmpeg_init(const char* path, int fps, int width, int height,
                                          int sample_rate, int channels);
// 1 written; 0 bad arguments; -1 not open, not writable yet, or the muxer failed.
int record_mp4_ffmpeg_write_video(record_mp4_ffmpeg* writer, const uint8_t* data, int size,
                                  int64_t time_ms);
// The same for a queued packet, whose data the muxer then keeps by reference instead of copying
// it (`data` must have kRecordPacketPadding zeroed bytes behind `size`). Takes the packet in every
// case and frees it once the muxer has let go of it.
int record_mp4_ffmpeg_write_video_packet(record_mp4_ffmpeg* writer, SafeListPacket* packet,
                                         int64_t time_ms);
// The same with the time in kUnitClockHz (90 kHz) ticks, the video stream's own time base.
int record_mp4_ffmpeg_write_video_packet_ticks(record_mp4_ffmpeg* writer, SafeListPacket* packet,
                                               int64_t ticks);
int record_mp4_ffmpeg_write_audio(record_mp4_ffmpeg* writer, const uint8_t* data, int size,
                                  int64_t time_ms);
// The first error the file's writes met (a negative AVERROR code such as AVERROR(ENOSPC)), 0 while
// every write went through; 0 for no writer.
int record_mp4_ffmpeg_io_error(const record_mp4_ffmpeg* writer);
// Writes the trailer (when the header was written), closes the file and frees the writer. When
// any write of the file failed, the trailer's and the close's last bytes included (a disk that
// filled up), the file is cut back to its last whole fragment; one without its whole index goes.
void record_mp4_ffmpeg_wirte_trailer(record_mp4_ffmpeg* writer);

// How long the file plays as written so far: from its first picture to the end of its last
// picture or sound frame, in milliseconds; 0 before the first picture, or for no writer.
int64_t record_mp4_ffmpeg_written_ms(record_mp4_ffmpeg* writer);

// What the writer was opened with; a null writer answers 0.
int record_mp4_ffmpeg_width(const record_mp4_ffmpeg* writer);
int record_mp4_ffmpeg_height(const record_mp4_ffmpeg* writer);
int record_mp4_ffmpeg_fps(const record_mp4_ffmpeg* writer);
int record_mp4_ffmpeg_sample_rate(const record_mp4_ffmpeg* writer);
int record_mp4_ffmpeg_channels(const record_mp4_ffmpeg* writer);
// The interval clock (now_ms) in milliseconds: not a time of day.
uint64_t record_mp4_ffmpeg_now_ms();
// Microseconds since the last successful open of an MP4 writer; -1 before the first.
int64_t record_mp4_ffmpeg_us_since_open();
// The first byte of a text; 0 for none.
int record_text_first_byte(const char* text);

// How long the close waits for in-flight writes before the trailer (1000 ms; tests shorten it).
void record_mp4_set_close_wait_ms(int ms);
