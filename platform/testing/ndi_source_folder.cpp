/*
 * Builds small media inputs in memory and lays them out as source folders below a test's root.
 * stereo_tone() makes samples that wav_bytes() wraps in a header, tiny_h264() makes the video
 * bytes, and write_source() puts such texts into files. A folder is completed in a staging place
 * and then renamed, so a reader of the sources folder does not meet a half-written one.
 */
#include "platform/testing/ndi_source_folder.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace ndi_test {
namespace {

// WAV numbers are little-endian whatever the machine: 48000 is 0xBB80 and goes out as 80 BB.
void put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

std::string wav_bytes(const std::vector<int16_t>& samples, int channels) {
    std::string out = "RIFF";
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the format chunk, 8 for the
    // data chunk's head, then the samples.
    put32(out, 36 + data);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);
    put16(out, static_cast<uint32_t>(channels));
    put32(out, 48000);
    // Bytes per second: 48000 frames of two-byte samples, so 192000 for stereo.
    put32(out, 48000 * 2 * channels);
    put16(out, static_cast<uint32_t>(2 * channels));
    put16(out, 16);
    out += "data";
    put32(out, data);
    for (int16_t s : samples)
        put16(out, static_cast<uint16_t>(s));
    return out;
}

std::vector<int16_t> stereo_tone(double seconds, double left_hz, double right_hz,
                                 double silent_from, double silent_to) {
    const size_t frames = static_cast<size_t>(seconds * 48000);
    std::vector<int16_t> out(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 48000;
        // The samples start as zeros, so skipping a frame leaves it silent. With equal bounds no
        // frame is skipped.
        if (t >= silent_from && t < silent_to) continue;
        // The peak of 10000 stays well inside the 16-bit range of 32767.
        out[2 * i] = static_cast<int16_t>(10000 * std::sin(2 * M_PI * left_hz * t));
        out[2 * i + 1] = static_cast<int16_t>(10000 * std::sin(2 * M_PI * right_hz * t));
    }
    return out;
}

std::string tiny_h264(int units) {
    std::string out;
    const unsigned char unit[] = {0,    0,    0,    1,  0x09, 0xF0, 0, 0,    0,    1,
                                  0x67, 0x64, 0,    31, 0xAC, 0,    0, 0,    1,    0x68,
                                  0xEE, 0x3C, 0x80, 0,  0,    0,    1, 0x65, 0x88, 0x84};
    // The same 30 bytes are repeated, so 3 units give 90 bytes.
    for (int i = 0; i < units; ++i)
        out.append(reinterpret_cast<const char*>(unit), sizeof unit);
    return out;
}

void write_source(const std::string& root, const std::string& folder, const std::string& name,
                  const std::string& video, const std::string& wav, const std::string& size,
                  const std::string& rate, const std::string& address) {
    const std::string sources = root + "/var/ndi/sources";
    const std::string staging = root + "/var/ndi/staging-" + folder;
    std::filesystem::create_directories(sources);
    // Clears what an interrupted earlier write may have left, so no stale optional file is carried
    // along.
    std::filesystem::remove_all(staging);
    std::filesystem::create_directories(staging);
    write_file(staging + "/name", name + "\n");
    if (!video.empty()) write_file(staging + "/video.h264", video);
    if (!wav.empty()) write_file(staging + "/audio.wav", wav);
    if (!size.empty()) write_file(staging + "/size", size + "\n");
    if (!rate.empty()) write_file(staging + "/rate", rate + "\n");
    if (!address.empty()) write_file(staging + "/address", address + "\n");
    // A folder cannot be renamed onto one that holds files, so the old one goes first; for a
    // moment the source is absent.
    std::filesystem::remove_all(sources + "/" + folder);
    std::filesystem::rename(staging, sources + "/" + folder);
}

void remove_source(const std::string& root, const std::string& folder) {
    std::filesystem::remove_all(root + "/var/ndi/sources/" + folder);
}

}  // namespace ndi_test
