// Source folders of the in-process NDI network for tests: `<root>/var/ndi/sources/<folder>/`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ndi_test {

// 16-bit PCM 48 kHz WAV bytes of interleaved samples.
std::string wav_bytes(const std::vector<int16_t>& samples, int channels);
// `seconds` of a stereo tone: `left_hz` on the left, `right_hz` on the right (0 = silence), with
// a silent passage from `silent_from` to `silent_to` seconds.
std::vector<int16_t> stereo_tone(double seconds, double left_hz, double right_hz,
                                 double silent_from = 0, double silent_to = 0);
// A small H.264-looking stream of `units` access units: delimiter, SPS (level 31), PPS, slice.
std::string tiny_h264(int units);

// Writes the folder whole (made beside it and moved in, as the network reads folders at once).
// Empty texts leave a file out.
void write_source(const std::string& root, const std::string& folder, const std::string& name,
                  const std::string& video, const std::string& wav, const std::string& size = "",
                  const std::string& rate = "", const std::string& address = "");
void remove_source(const std::string& root, const std::string& folder);

}  // namespace ndi_test
