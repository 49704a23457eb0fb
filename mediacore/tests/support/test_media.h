// Real media made on this machine for the output tests: H.264 access units from libx264 (via
// libavcodec) and AAC-LC frames from the engine's own encoder, plus ffprobe/ffmpeg checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using Unit = std::vector<uint8_t>;

// `count` access units of a moving test picture; a key unit (SPS, PPS, ... IDR) every `gop`
// units. profile: "baseline", "main" or "high".
std::vector<Unit> make_h264_units(int width, int height, int fps, int count, int gop,
                                  const std::string& profile = "high", int bit_rate = 2000000);

// The same, but every key unit begins with libx264's own SEI (SEI, SPS, PPS, ..., IDR), as the
// first unit of libx264 with global headers does; empty when the encoder does not give that.
std::vector<Unit> make_h264_units_sei_first(int width, int height, int fps, int count, int gop);

// Type of the first NAL unit behind a 3- or 4-byte start code at the front, or -1.
int first_nal_type(const Unit& unit);

// 16-bit stereo PCM of a sine tone at 48 kHz.
std::vector<uint8_t> make_sine_pcm(double hz, int frames, double amplitude = 0.5);

// Raw AAC-LC frames (48 kHz stereo) of a sine tone, one per 1024 sample frames pushed.
std::vector<Unit> make_aac_frames(double hz, int count);

// ADTS header for a raw AAC-LC 48 kHz stereo frame.
Unit adts_wrap(const Unit& raw);

// Runs a command line and returns its standard output (test tools only).
std::string run_capture(const std::string& command, int* status = nullptr);
// Runs a command line with its output thrown away; true when it exits with 0.
bool run_quietly(const std::string& command);

struct ProbeResult {
    std::string video_codec, audio_codec;
    int width = 0, height = 0, sample_rate = 0, channels = 0;
    double duration = 0;
};
ProbeResult ffprobe(const std::string& path);
// True when ffmpeg decodes the whole file without reporting an error.
bool ffmpeg_decodes_cleanly(const std::string& path, std::string* errors = nullptr);

std::vector<uint8_t> read_file(const std::string& path);

// The AMF0 number that follows the first `key` in an FLV data tag's body (its marker byte, then 8
// bytes of an IEEE double); nullopt when the key is not there.
std::optional<double> amf_number_after(const std::vector<uint8_t>& body, const std::string& key);
// The 16-bit samples of a WAV file with a 44-byte header (channels interleaved), as it stands now.
std::vector<int16_t> wav_samples(const std::string& path);

}  // namespace testing_support
