// Test opener of the MP4 recording: an H.264 elementary stream file remuxed into an MP4 file
// beside an AAC stream, and a test thread that records "/tmp/record.mp4" for 20 s. Nothing in the
// engine starts either; they exercise libavformat's MP4 muxer apart from the record writer.
//
// The opener reads "./output.h264" (below the device root off the device). Its pictures are
// stamped with the wall clock since the open, in the video stream's time base, each lasting
// 0.033 s; its AAC frames are stamped by their count, 1024 samples each. One thread uses an opened
// remux.
#pragma once

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVPacket;

// The elementary stream file the opener reads.
constexpr const char* kRecordRemuxInput = "./output.h264";

struct record_mp4_remux {
    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    AVPacket* packet = nullptr;
    int input_video = -1;  // the input's video stream
    int video = -1, audio = -1;
    int sample_rate = 0;
    int64_t audio_frames = 0;
    int64_t last_video_pts = -1;
    uint64_t opened_ms = 0;  // wall clock at the open
    std::string path;
};

// Opens the input, makes the MP4 file `path` with the input's video stream and an AAC stream of
// `sample_rate` and `channels`, and writes its header; null (with its reason and "<path>
// recordmp4_init faild") when any step fails. `input` replaces kRecordRemuxInput when given.
record_mp4_remux* recordmp4_init(const char* path, int sample_rate, int channels,
                                 const char* input = nullptr);
// Copies the input's next picture into the file: 1 written, 0 at the end of the input, -1 when the
// muxer refuses it.
int recordmp4_write_video(record_mp4_remux* remux);
// Writes one raw AAC frame: 1 written, 0 bad arguments, -1 refused.
int recordmp4_write_audio(record_mp4_remux* remux, const uint8_t* data, int size);
// Writes the trailer, closes both files and frees the remux (null: nothing).
void recordmp4_close(record_mp4_remux* remux);

// The test thread's body: after 15 s opens a record writer on "/tmp/record.mp4" (below the device
// root) at 1920x1080, 60 frames per second, 2 channels, 48000 Hz, and stops it 20 s later, 35 s
// after its start. The waits are delay_ms's, so a test clock can stand in for them.
void record_test_thread();
