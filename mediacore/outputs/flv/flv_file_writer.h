// FLV file writer: H.264 access units (Annex B) and raw AAC frames into one FLV file. The file
// header, the "onMetaData" script tag and the AVC and AAC sequence headers are written when the
// first unit with a sequence or picture parameter set arrives; video before it and audio before
// the header are dropped. Close patches "duration" and "filesize".
//
// Output is gathered in a 1 MiB buffer and written at the end of every tag. After a failed write
// (a full disk) nothing more is written, and the close cuts the file back to its last whole tag,
// with "duration" and "filesize" of what stays. Writes and close take the writer's mutex, so any
// thread may write; the owner closes once writing has stopped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

constexpr size_t kFlvWriteBufferSize = 0x100000;

struct FlvWriter {
    FILE* file = nullptr;
    uint8_t* buffer = nullptr;  // kFlvWriteBufferSize bytes
    int32_t buffer_fill = 0;
    int32_t audio_codec_id = 0;  // 10 (AAC) with audio, else 0
    int32_t sample_rate = 0, channels = 0, sample_size = 0;
    uint8_t aac_config[2] = {};
    int32_t aac_config_length = 2;
    int32_t first_audio_time = 0;
    bool have_first_audio = false;
    int32_t video_codec_id = 7;
    int32_t frame_rate = 0, width = 0, height = 0;
    std::vector<uint8_t> header_data;  // the unit bytes that gave the sequence headers
    int32_t first_video_time = 0;
    bool have_first_video = false;
    long duration_position = 0, filesize_position = 0;
    long written = 0;  // bytes handed to the file so far
    bool write_failed = false;
    std::mutex mutex;
    int64_t opened_ms = 0;  // monotonic: a clock set during the recording moves no tag
    int32_t largest_video_time = 0;
    uint8_t header_written = 0;
    char path[1024] = {};
};

// nullptr when the file cannot be created or the buffer cannot be had.
FlvWriter* flv_writer_open(const char* path, int fps, int width, int height, int audio_on,
                           int sample_rate, int channels, int sample_size);
// 0 (a unit before the first parameter set is dropped).
int flv_writer_write_video(FlvWriter* writer, const uint8_t* data, int size, int32_t time_ms);
// The frame size written, or 0 when nothing was written.
int flv_writer_write_audio(FlvWriter* writer, const uint8_t* data, int size, int32_t time_ms);
// Patches duration and file size, syncs and closes the file, frees the writer. 0, or -1 when a
// write failed on the way (the file then ends with its last whole tag; one without its whole
// file header is removed).
int flv_writer_close(FlvWriter* writer);
// Milliseconds since the writer was opened.
int32_t flv_writer_time_ms(const FlvWriter* writer);
// AudioSpecificConfig of AAC-LC at a sample rate (index 4 for unknown rates) and channel count.
uint16_t flv_aac_specific_config(int sample_rate, int channels);
