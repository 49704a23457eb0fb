// MP4 writer with the calling interface of the mp4v2 library (the calls the engine's record
// writer uses), built on libavformat. It records every call, so tests can read what a writer
// asked for, and writes a real MP4: the H.264 track's configuration comes from the parameter
// sets added to it, sample times are the sums of the sample durations in each track's time scale,
// and sync samples are key frames. The file header is written at the first video sample; audio
// written before it is held until then (or until the close when no video comes).
//
// A file handle belongs to one thread at a time. The call log is process-wide and locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Mp4v2File;
using MP4FileHandle = Mp4v2File*;
using MP4TrackId = uint32_t;
using MP4Duration = uint64_t;

constexpr MP4FileHandle MP4_INVALID_FILE_HANDLE = nullptr;
constexpr MP4TrackId MP4_INVALID_TRACK_ID = 0;
// A sample duration of this value takes the track's fixed sample duration.
constexpr MP4Duration MP4_INVALID_DURATION = ~MP4Duration{0};
constexpr uint8_t MP4_MPEG4_AUDIO_TYPE = 0x40;

// Creates (truncates) the file; MP4_INVALID_FILE_HANDLE when it cannot be created.
MP4FileHandle MP4Create(const char* file_name, uint32_t flags = 0, uint32_t time_scale = 90000);
bool MP4SetTimeScale(MP4FileHandle file, uint32_t time_scale);
MP4TrackId MP4AddAudioTrack(MP4FileHandle file, uint32_t time_scale, MP4Duration sample_duration,
                            uint8_t audio_type = MP4_MPEG4_AUDIO_TYPE);
void MP4SetAudioProfileLevel(MP4FileHandle file, uint8_t value);
bool MP4SetTrackESConfiguration(MP4FileHandle file, MP4TrackId track, const uint8_t* config,
                                uint32_t size);
bool MP4SetTrackIntegerProperty(MP4FileHandle file, MP4TrackId track, const char* name,
                                int64_t value);
bool MP4SetTrackTimeScale(MP4FileHandle file, MP4TrackId track, uint32_t time_scale);
MP4TrackId MP4AddH264VideoTrack(MP4FileHandle file, uint32_t time_scale,
                                MP4Duration sample_duration, uint16_t width, uint16_t height,
                                uint8_t profile, uint8_t compatibility, uint8_t level,
                                uint8_t length_size_minus_one);
void MP4SetVideoProfileLevel(MP4FileHandle file, uint8_t value);
void MP4AddH264SequenceParameterSet(MP4FileHandle file, MP4TrackId track, const uint8_t* sps,
                                    uint16_t size);
void MP4AddH264PictureParameterSet(MP4FileHandle file, MP4TrackId track, const uint8_t* pps,
                                   uint16_t size);
// Video samples are NAL units each behind a 4-byte big-endian length.
bool MP4WriteSample(MP4FileHandle file, MP4TrackId track, const uint8_t* bytes, uint32_t size,
                    MP4Duration duration = MP4_INVALID_DURATION, MP4Duration rendering_offset = 0,
                    bool is_sync = true);
void MP4Close(MP4FileHandle file, uint32_t flags = 0);

// ---- Seams for tests ----

struct Mp4v2Call {
    std::string name;            // "MP4AddH264VideoTrack", ...
    std::vector<int64_t> args;   // the numeric arguments in order (track ids included)
    std::vector<uint8_t> bytes;  // the byte argument, if any
    std::string text;            // the text argument (path, property name), if any
};
std::vector<Mp4v2Call> mp4v2_calls();
void mp4v2_clear_calls();
