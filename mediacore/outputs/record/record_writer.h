// One open recording file: the pushes queue copies of the data, and the writer thread
// ("rec-writer") takes everything queued in one pass, hands it to the MP4 writer and counts
// consecutive write failures. It sleeps while both queues are empty; a picture or the stop wakes it
// at once, a sound frame waits for the next picture, at most kRecordSoundHoldMs (see HandoffGate).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "common/safe_list.h"
#include "mediacore/outputs/h264/handoff_gate.h"
#include "mediacore/outputs/h264/unit_clock.h"
#include "mediacore/outputs/record/record_mp4_ffmpeg.h"
#include "mediacore/outputs/record/record_start.h"

struct FlvWriter;

// The longest a sound frame waits for a picture before the writer takes it alone.
constexpr uint32_t kRecordSoundHoldMs = 40;

struct record_writer {
    std::atomic<uint8_t> running{0};
    uint8_t video_written = 0;
    record_mp4_ffmpeg* writer = nullptr;
    FlvWriter* flv = nullptr;  // in FLV mode, in place of the MP4 writer
    std::thread thread;
    SafeList video_list;
    SafeList audio_list;
    char path[1024] = {};
    std::atomic<int32_t> error_count{0};
    std::mutex gate_mutex;  // the gate; taken after a push, before the lists when taking
    HandoffGate gate{kRecordSoundHoldMs};
    std::atomic<int> video_in_hand{0};  // pictures the thread took and has not written yet
    std::atomic<int> audio_in_hand{0};  // the same for sound frames
    // Video times: milliseconds in FLV mode, else kUnitClockHz ticks; pushes come one at a time.
    UnitTimeline video_line{kUnitClockHz};
};

// Mode flag read at each start: 1 writes FLV files in place of MP4 (nothing in the engine sets it).
void record_writer_set_flv_mode(uint8_t flag);
uint8_t record_writer_flv_mode();

// nullptr when the writer cannot be opened; `why` (when given) then tells whether the file could
// not be opened (WriterFailed) or its thread could not be started (NoThread).
record_writer* record_writer_start(const char* path, int width, int height, int fps, int channels,
                                   int sample_rate, RecordStart* why = nullptr);
// A unit with the encoder's picture clock is stamped from it (one picture after the one before),
// one without by its arrival.
int record_writer_push_video(record_writer* ctrl, const uint8_t* data, int size,
                             const UnitClock* clock = nullptr);
int record_writer_push_audio(record_writer* ctrl, const uint8_t* data, int size);
// The same with the caller's time stamp (milliseconds) in place of the arrival time.
int record_writer_push_video_at(record_writer* ctrl, const uint8_t* data, int size,
                                int64_t time_ms);
int record_writer_push_audio_at(record_writer* ctrl, const uint8_t* data, int size,
                                int64_t time_ms);
int record_writer_error_count(record_writer* ctrl);
// The first write error of the file (a negative AVERROR code, e.g. AVERROR(ENOSPC)); 0 for none.
int record_writer_io_error(record_writer* ctrl);
// Video units queued or taken by the writer thread and not yet written (0 for none).
int record_writer_video_queued(record_writer* ctrl);
// The same for sound frames.
int record_writer_audio_queued(record_writer* ctrl);
// Stops the thread once everything pushed before is written, closes the file and frees
// everything. True when the file holds a picture: one without is not kept.
// `written_ms` (when given) takes how long the file plays (record_mp4_ffmpeg_written_ms).
bool record_writer_stop_record(record_writer* ctrl, int64_t* written_ms = nullptr);
