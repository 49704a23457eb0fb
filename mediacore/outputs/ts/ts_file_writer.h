// Direct MPEG-TS file writer: one program with at most one video stream (H.264 or H.265, PID
// 0x100) and one AAC/ADTS stream (PID 0x101, or 0x100 alone), frame by frame into a file. PAT
// (PID 0) and PMT (PID 0x1000) are written by TsFileSetStreams and again before each video key
// frame and at least every 100 ms of stream time, each table with its own continuity counter, so a
// file cut or joined anywhere can be read from the next tables on.
//
// After a failed write (a full disk) the writer takes nothing more, and the close cuts the file
// back to the end of its last whole frame (or tables), so readers meet no frame cut short.
//
// A writer belongs to one thread at a time; nothing is shared between writers.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int kTsFilePathMax = 124;
constexpr uint16_t kTsFilePmtPid = 0x1000;
constexpr uint16_t kTsFileFirstPid = 0x100;

enum TsFileKind : int { kTsFileAudio = 1, kTsFileH264 = 2, kTsFileH265 = 3 };

struct TsFileWriter {
    FILE* file = nullptr;
    char path[kTsFilePathMax + 1] = {};
    uint8_t packet[188] = {};
    int position = 0;
    uint8_t audio_type = 0;  // 0 or 15 (AAC with ADTS)
    uint8_t video_type = 0;  // 0, 27 (H.264) or 36 (H.265)
    uint16_t video_pid = kTsFileFirstPid;
    uint16_t audio_pid = kTsFileFirstPid;
    uint8_t audio_counter = 0, video_counter = 0;
    int repeat_interval = 0;  // stored for callers that pass it
    uint8_t pat_counter = 0, pmt_counter = 0;
    bool tables_set = false;      // TsFileSetStreams has run
    bool tables_timed = false;    // tables_time holds the frame time of the last tables
    int64_t tables_time = 0;      // 90 kHz
    int64_t last_frame_time = 0;  // 90 kHz
    uint32_t frames_since_tables = 0;
    uint64_t written = 0;    // bytes handed to the file
    uint64_t whole_end = 0;  // the end of the last frame (or tables) that reached the file whole
    bool write_failed = false;
};

// nullptr for a missing path, one longer than 124 characters, or a file that cannot be created.
TsFileWriter* TsFileOpen(const char* path);
// 0, or -1 when a write failed, the close's last bytes included; such a file is cut back to its
// last whole frame (one without its whole tables is removed).
int TsFileClose(TsFileWriter* writer);
// Chooses the streams (audio 1: AAC; video 2: H.264, 3: H.265, other values keep the type) and
// writes PAT and PMT. The PMT section length, or -1 when the writes fail.
int TsFileSetStreams(TsFileWriter* writer, int audio, int video, int repeat_interval = 0);
// One frame (kind 1 audio, 2 H.264, 3 H.265) with its 90 kHz timestamp. The length of the last
// header built (the PES header's when one packet held the frame, else 4), or -1 when the frame
// is refused or a write fails (this one or one before).
int TsFileWriteFrame(TsFileWriter* writer, const uint8_t* data, uint32_t length, int64_t timestamp,
                     int key_frame, int kind);
