// MP4 record writer on the mp4v2 interface: H.264 access units (Annex B, 4-byte start codes) and
// raw AAC frames into one file. The video track is created from the first unit that carries a
// sequence parameter set; samples are the units' NAL units, each behind its 4-byte length, with
// durations from the push times. Audio is skipped until video was seen.
//
// Writes and the close take the writer's lock; the owner closes once writing has stopped.
#pragma once

#include <cstdint>
#include <mutex>

#include "mp4v2.h"

struct record_mp4_mp4v2 {
    int32_t width = 0, height = 0, fps = 0;
    int32_t sample_rate = 0, channels = 0;
    uint32_t time_scale = 90000;
    MP4FileHandle file = MP4_INVALID_FILE_HANDLE;
    MP4TrackId video_track = MP4_INVALID_TRACK_ID;
    MP4TrackId audio_track = MP4_INVALID_TRACK_ID;
    uint8_t video_seen = 0;
    uint64_t byte_count = 0;
    int32_t ps_state = 0;  // 0 none, 1 SPS added, 2 PPS added
    uint8_t no_video_track = 0;
    uint8_t fixed_audio_duration = 0;
    uint8_t open = 0;
    int64_t last_video_time = 0, last_audio_time = 0;  // ms, monotonic
    std::mutex lock;
    char path[2048] = {};
};

// nullptr when the file or its audio track cannot be made.
record_mp4_mp4v2* record_mp4_mp4v2_init(const char* path, int fps, int width, int height,
                                        int sample_rate, int channels, int no_video_track,
                                        int fixed_audio_duration);
// 1 written or nothing to write; 0 bad arguments; -1 when the unit cannot be written (before the
// parameter sets, no track, or the sample write failed).
int record_mp4_mp4v2_write_video(record_mp4_mp4v2* writer, const uint8_t* data, int size,
                                 int64_t time_ms, int reset);
int record_mp4_mp4v2_write_audio(record_mp4_mp4v2* writer, const uint8_t* data, int size,
                                 int64_t time_ms, int reset);
// Syncs, closes the file and frees the writer.
void record_mp4_mp4v2_close(record_mp4_mp4v2* writer);
// True when the file has grown beyond 3.8 GiB.
bool record_mp4_mp4v2_size_test(record_mp4_mp4v2* writer);
// Bytes of a file, or 0 ("get %s file size error") when it cannot be read.
uint64_t record_mp4_mp4v2_file_size(const char* path);
// Monotonic clock.
int64_t record_mp4_mp4v2_now_ms();
int64_t record_mp4_mp4v2_now_ns();

// What the writer was opened with and where it stands; a null writer answers 0 (and "" for the
// path). The byte count is the video sample bytes written.
const char* record_mp4_mp4v2_path(const record_mp4_mp4v2* writer);
int record_mp4_mp4v2_fps(const record_mp4_mp4v2* writer);
int record_mp4_mp4v2_width(const record_mp4_mp4v2* writer);
int record_mp4_mp4v2_height(const record_mp4_mp4v2* writer);
int record_mp4_mp4v2_sample_rate(const record_mp4_mp4v2* writer);
int record_mp4_mp4v2_channels(const record_mp4_mp4v2* writer);
uint64_t record_mp4_mp4v2_byte_count(const record_mp4_mp4v2* writer);
bool record_mp4_mp4v2_is_open(const record_mp4_mp4v2* writer);

// One section of an encoded stream buffer.
struct record_stream_section {
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t flags = 0;
};
// Sets the three fields (nothing for a null section).
void record_mp4_mp4v2_set_section(record_stream_section* section, uint32_t offset, uint32_t length,
                                  uint32_t flags);
