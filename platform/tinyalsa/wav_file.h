// Reading the header of a 16-bit PCM WAV file and writing one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct WavInfo {
    uint16_t format = 0;  // 1 = PCM
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    uint64_t data_offset = 0;  // first sample byte
    uint64_t data_bytes = 0;   // whole frames only, bounded by what the file holds
};

// Parses the RIFF/WAVE chunks of the first `size` bytes of a file (`file_size` its full length).
// False for anything that is not a WAV file with a "fmt " chunk before a "data" chunk.
bool wav_parse_header(const uint8_t* data, size_t size, uint64_t file_size, WavInfo* info);
// Reads and parses the header of a file.
bool wav_read_info(const std::string& path, WavInfo* info);
// The 44-byte header of a 16-bit PCM file with `data_bytes` of samples.
void wav_make_header(uint8_t out[44], unsigned channels, unsigned rate, uint32_t data_bytes);
// Writes a 16-bit PCM file of a sine tone (every channel the same), for fixtures and tools.
bool wav_write_tone(const std::string& path, unsigned channels, unsigned rate, double seconds,
                    double hz, double amplitude = 0.5);
