// AAC from NDI|HX senders as the receiving side hands it out: the real library decodes the
// compressed audio and frame synchronisers give PCM. `AacDecoder` decodes one sender's frames
// (FFmpeg's AAC decoder); `PcmRing` keeps the newest second of them for the synchronisers, each
// reading from its own position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace ndi_sim::detail {

class AacDecoder {
  public:
    AacDecoder() = default;
    ~AacDecoder();
    AacDecoder(const AacDecoder&) = delete;
    AacDecoder& operator=(const AacDecoder&) = delete;

    // Decodes one raw AAC frame described by its AudioSpecificConfig into `planar` (channel after
    // channel, `samples` each). False when it cannot be decoded (the reason is logged once).
    bool decode(const uint8_t* config, size_t config_size, const uint8_t* frame, size_t size,
                std::vector<float>& planar, int* channels, int* samples, int* rate);

  private:
    bool open(const uint8_t* config, size_t config_size);
    void close();

    AVCodecContext* ctx_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::vector<uint8_t> config_;
    bool failed_logged_ = false;
};

class PcmRing {
  public:
    static constexpr int kKeptSeconds = 1;

    // Appends planar samples; a new channel count or rate starts the ring afresh.
    void append(const float* planar, int channels, int samples, int rate);
    // Copies up to `samples` frames of `channels` into planar `out` (stride `samples`) from
    // `*cursor` (absolute frame number; 0: not started, then the newest `samples` frames are
    // taken) and advances it; frames not there stay as they are. A reader that fell more than
    // `kMaxLagFrames` behind skips ahead. Answers the frames copied.
    int read(uint64_t* cursor, float* out, int channels, int samples) const;
    int rate() const { return rate_; }
    int channels() const { return channels_; }

  private:
    static constexpr uint64_t kMaxLagFrames = 9600;  // 200 ms at 48 kHz

    std::vector<float> ring_;  // interleaved
    size_t capacity_ = 0;      // frames
    uint64_t end_ = 0;         // frames appended so far
    int channels_ = 0;
    int rate_ = 0;
};

}  // namespace ndi_sim::detail
