/*
 * Reads and writes WAV headers as raw little-endian bytes, independent of the host's byte order.
 * wav_read_info loads the start of a file and leaves the chunk walk to wav_parse_header, which
 * trusts the real file size over the header's claim. Writing goes through wav_make_header, whose
 * fixed 44-byte layout wav_write_tone puts before its samples.
 */
#include "platform/tinyalsa/wav_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/device_open.h"

namespace {

uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

}  // namespace

// size is how much of the file is in data, file_size the length of the whole file. On false, info
// may already be partly filled.
bool wav_parse_header(const uint8_t* data, size_t size, uint64_t file_size, WavInfo* info) {
    if (size < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0) return false;
    bool have_fmt = false;
    // 64 bits wide, so a chunk length near 4 GiB cannot wrap the position back to an earlier
    // chunk.
    uint64_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* chunk = data + at;
        const uint32_t length = le32(chunk + 4);
        if (memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || at + 8 + 16 > size) return false;
            info->format = le16(chunk + 8);
            info->channels = le16(chunk + 10);
            info->rate = le32(chunk + 12);
            info->bits = le16(chunk + 22);
            have_fmt = true;
        } else if (memcmp(chunk, "data", 4) == 0) {
            // The format chunk must come before the data, and a zero here would make the frame
            // size below zero and the division invalid.
            if (!have_fmt || info->channels == 0 || info->bits == 0) return false;
            info->data_offset = at + 8;
            uint64_t bytes = file_size > info->data_offset ? file_size - info->data_offset : 0;
            if (length < bytes) bytes = length;
            // Sample bits round up to whole bytes, and a partial last frame is dropped: for 16-bit
            // stereo a frame is 4 bytes, so 103 bytes become 100.
            const uint64_t frame = uint64_t(info->channels) * ((info->bits + 7) / 8);
            info->data_bytes = bytes / frame * frame;
            return true;
        }
        // Chunks are padded to an even length.
        at += 8 + uint64_t(length) + (length & 1);
    }
    return false;
}

bool wav_read_info(const std::string& path, WavInfo* info) {
    FILE* file = host::device_fopen(path, "rb");
    if (!file) return false;
    // Only the chunk headers up to the data chunk's have to fit in these 4096 bytes; the samples
    // may lie beyond.
    std::vector<uint8_t> head(4096);
    const size_t got = fread(head.data(), 1, head.size(), file);
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    fclose(file);
    return size >= 0 && wav_parse_header(head.data(), got, uint64_t(size), info);
}

void wav_make_header(uint8_t out[44], unsigned channels, unsigned rate, uint32_t data_bytes) {
    memcpy(out, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    put32(out + 4, 36 + data_bytes);
    memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);
    put16(out + 20, 1);
    put16(out + 22, uint16_t(channels));
    put32(out + 24, rate);
    put32(out + 28, rate * channels * 2);
    put16(out + 32, uint16_t(channels * 2));
    put16(out + 34, 16);
    memcpy(out + 36, "data", 4);
    put32(out + 40, data_bytes);
}

bool wav_write_tone(const std::string& path, unsigned channels, unsigned rate, double seconds,
                    double hz, double amplitude) {
    const uint32_t frames = uint32_t(seconds * rate);
    std::vector<int16_t> samples(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        // An amplitude of at most 1 keeps the value within 16 bits.
        const double value = amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate);
        for (unsigned c = 0; c < channels; ++c)
            samples[size_t(i) * channels + c] = int16_t(value);
    }
    FILE* file = host::device_fopen(path, "wb");
    if (!file) return false;
    uint8_t header[44];
    const uint32_t bytes = uint32_t(samples.size() * 2);
    wav_make_header(header, channels, rate, bytes);
    const bool ok =
        fwrite(header, 1, 44, file) == 44 && fwrite(samples.data(), 1, bytes, file) == bytes;
    // fclose comes first so that the file is closed even after a failed write, and an error while
    // flushing also counts.
    return fclose(file) == 0 && ok;
}
