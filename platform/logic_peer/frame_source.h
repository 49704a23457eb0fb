// Where the simulated logic takes its pictures: the moving pattern, or the frames of a file (raw
// NV12 of a given size, or anything FFmpeg decodes), scaled to the posted buffer. A file's frames
// repeat from the start at its end. Used by the peer's one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace logic_peer {

// One posted picture buffer as the peer sees it.
struct PictureTarget {
    uint8_t* y;
    int pitch_y;
    uint8_t* uv;
    int pitch_uv;
    int width;
    int height;
};

class FrameSource {
  public:
    virtual ~FrameSource() = default;
    // Fills the target with picture `sequence`; false when nothing could be written.
    virtual bool fill(const PictureTarget& target, uint32_t sequence) = 0;
};

std::unique_ptr<FrameSource> make_pattern_source();
// Raw NV12 frames of `width` x `height`; null with the reason when the file cannot be read.
std::unique_ptr<FrameSource> make_raw_nv12_source(const std::string& path, int width, int height,
                                                  std::string* reason);
// The first video stream of a media file, decoded and scaled.
std::unique_ptr<FrameSource> make_decoded_source(const std::string& path, std::string* reason);

}  // namespace logic_peer
