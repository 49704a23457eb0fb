// Sample writer of the mp4v2 interface, for the tests: reads an H.264 elementary stream file
// whole, cuts it at its 4-byte start codes and writes the NAL units into an MP4 file (SPS and PPS
// into the track, 0x25 units as sync samples, 0x21 units as other samples), `pause_ms` apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mp4v2.h"

// 0 when the file was written; -1 when the input or the output cannot be opened.
int mp4v2_sample_write(const char* input, const char* output, int pause_ms);
// Acts on one NAL unit (behind its 4-byte start code) by its header byte.
void mp4_video_packet_process(MP4FileHandle file, MP4TrackId* track, uint8_t* nal, int size);
