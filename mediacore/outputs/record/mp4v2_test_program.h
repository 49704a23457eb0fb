// The mp4v2 writer's test program: it reads a whole H.264 elementary stream file, cuts it at its
// four-byte start codes and writes the NAL units into an MP4 file through the mp4v2 interface, one
// unit every 10 ms (SPS and PPS into the track, 0x25 units as sync samples, 0x21 units as other
// samples). Nothing in the engine starts it; it lets a person check the mp4v2 path by hand.
//
// Both file names are fixed; off the device they lie below the device root. The input is read
// only when it is a regular file (never through a link), at most 20 MiB of it. Runs on the
// caller's thread.
#pragma once

#include <cstdint>

#include "mp4v2.h"

constexpr const char* kMp4v2TestInput = "mpi_enc_multi_test_0_output_file";
constexpr const char* kMp4v2TestOutput = "test-record.mp4";
constexpr int kMp4v2TestPauseMs = 10;

// The file being written and what has gone into its track so far.
struct Mp4v2TestFile {
    MP4FileHandle file = MP4_INVALID_FILE_HANDLE;
    MP4TrackId track = MP4_INVALID_TRACK_ID;
    bool sps_added = false;
    bool pps_added = false;
};

// 0 when the file was written; -1 ("open file fialed." or "failed to open input file ...") when
// the output or the input cannot be opened.
int savemp4_test_main();

// Acts on one NAL unit behind its four-byte start code (`size` bytes at `data`) by its header
// byte: 0x67 makes the track once (1920x1080, 3000 ticks of 90 kHz a picture) and adds the SPS
// once, 0x68 adds the PPS once, 0x25 and 0x21 are written with the start code turned into the
// unit's length. Other units are passed over.
void mp4_video_packet_process(Mp4v2TestFile& out, uint8_t* data, int size);
