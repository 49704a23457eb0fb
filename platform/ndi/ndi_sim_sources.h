// Sources replayed from folders: `<device root>/var/ndi/sources/<any>/` is one source.
//
// Files of a folder (only `name` is needed):
//   name       the source's NDI name (first line)
//   address    its address text (default "127.0.0.1:5961")
//   video.h264 the compressed stream, cut into access units (access unit delimiters kept)
//   fourcc     "H264" (default) or "HEVC"
//   rate       frame rate "N/D" (default "30/1")
//   size       picture size "WxH" (default "1920x1080"; the stream is not decoded)
//   audio.wav  16-bit PCM, 48 kHz, mono or stereo; served as planar float
//   ptz        present: the source takes PTZ commands (its receivers report so)
// Frames follow the wall clock at the rate from the moment the folder was first seen and loop;
// audio follows each synchroniser's own reading position and loops. A folder is read when it
// appears or its modification time changes (make it elsewhere and move it in whole).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ndi_sim::detail {

struct FolderSource {
    std::string folder, name, address = "127.0.0.1:5961";
    uint32_t fourcc = 0;
    int rate_n = 30, rate_d = 1;
    int width = 1920, height = 1080;
    bool ptz = false;
    std::vector<std::vector<uint8_t>> units;
    std::vector<int16_t> audio;  // interleaved
    int audio_channels = 0;
    int64_t epoch_ns = 0;  // steady clock at load
    int64_t version = 0;   // the folder's version when loaded
};

// Reads the folder set again when it was last read more than 100 ms ago.
void rescan_folder_sources();
// Snapshot of the loaded sources (thread-safe; no file access).
std::vector<std::shared_ptr<const FolderSource>> folder_sources();
// The first source of that name, and of that address unless `address` is empty.
std::shared_ptr<const FolderSource> folder_source(const std::string& name,
                                                  const std::string& address = "");
bool folder_source_muted(const std::string& name);

// Cuts an H.264 or HEVC byte stream into access units.
std::vector<std::vector<uint8_t>> split_access_units(const std::vector<uint8_t>& stream, bool hevc);
// Reads a 16-bit PCM 48 kHz WAV file; false when it is not one.
bool read_wav(const std::vector<uint8_t>& file, std::vector<int16_t>* samples, int* channels);

}  // namespace ndi_sim::detail
