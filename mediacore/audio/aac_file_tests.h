// The two file tests of the buffered AAC codec classes, which let a person hear what the classes
// make of a file: PCM through `PcmToAac` into an AAC file, and AAC through `AacToPcm` into a PCM
// file. Nothing in the engine calls them.
//
// The result lands next to the input, named after it with ".aac" or ".pcm" added. Inputs are read
// only when they are regular files, never through a link; an output that is a link is refused.
// Both run on the caller's thread and print the classes' own lines.
#pragma once

#include <string>

// Reads the PCM file (16-bit stereo at 48000 Hz) in 1024-byte pieces through PcmToAac(1 MiB,
// 1024) opened with `Init` (2 channels, 48000 Hz, 16 bits) and writes every frame it makes to
// "<pcm_path>.aac", each behind its ADTS header so that players read the file. 0, or -1 when a
// file cannot be opened or the encoder cannot be set up.
int pcm_to_aac_file_test(const std::string& pcm_path);

// Feeds the AAC file (ADTS frames) in 1024-byte pieces into AacToPcm(102400) and writes every
// PCM block it decodes to "<aac_path>.pcm". 0, or -1 when a file cannot be opened or the decoder
// cannot be set up.
int aac_to_pcm_file_test(const std::string& aac_path);
