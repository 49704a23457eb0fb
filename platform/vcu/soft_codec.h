// The software codec behind the kit encoder: one libavcodec encoder (libx264 for AVC, libx265 for
// HEVC) set up from the kit's channel settings for low delay (no look-ahead, no frame threads).
// Used by one encoder worker thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcu/enc_settings.h"
#include "platform/vcu/kit_buffer.h"
#include "platform/vcu/qp_regions.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace vcu {

struct CodedPicture {
    const uint8_t* data;
    size_t size;
    int64_t pts;
    int slice_type;  // AL_ESliceType
    int qp;
    bool key;
};

class SoftCodec {
  public:
    SoftCodec() = default;
    ~SoftCodec();
    SoftCodec(const SoftCodec&) = delete;
    SoftCodec& operator=(const SoftCodec&) = delete;

    // Opens the codec for the settings at `width` x `height`; false with the reason.
    bool open(const AL_TEncChanParam& chan, int width, int height, std::string* reason);
    void close();
    bool is_open() const { return ctx_ != nullptr; }
    bool hevc() const { return hevc_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Encodes one source picture (8-bit 4:2:0, NV12 or I420) with the QP deltas of `regions`
    // (the codec's adaptive quantisation is on when the channel has a QP-table mode); false with
    // the reason.
    bool encode(const AL_TBuffer* source, int64_t pts, bool force_idr,
                const std::vector<QpRegion>& regions, std::string* reason,
                const std::function<void(const CodedPicture&)>& on_picture);
    // Drains the codec; afterwards it must be opened again.
    bool flush(std::string* reason, const std::function<void(const CodedPicture&)>& on_picture);

    // Takes effect at the next picture (libx264 reconfigures); false when the codec cannot change
    // its rate while open (libx265), which then has to be opened again.
    bool set_bit_rate(uint32_t target, uint32_t max);

  private:
    bool fill_frame(const AL_TBuffer* source, std::string* reason);
    bool add_regions(const std::vector<QpRegion>& regions);
    bool drain(std::string* reason, const std::function<void(const CodedPicture&)>& on_picture);

    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;    // what is sent
    AVFrame* scratch_ = nullptr;  // converted pictures
    AVPacket* packet_ = nullptr;
    bool hevc_ = false;
    int width_ = 0;
    int height_ = 0;
    double cpb_seconds_ = 1.0;
};

// Decodes the codec's own access units back into pictures: the reconstructed pictures the
// hardware would hand out (the decoder's output is bit-exact with the encoder's references).
class ReconDecoder {
  public:
    ReconDecoder() = default;
    ~ReconDecoder();
    ReconDecoder(const ReconDecoder&) = delete;
    ReconDecoder& operator=(const ReconDecoder&) = delete;

    // One access unit in; every picture the decoder gives comes out as a new "T608" buffer of
    // process memory (the caller owns it). False when the unit cannot be decoded.
    bool decode(bool hevc, const uint8_t* data, size_t size,
                const std::function<void(AL_TBuffer* picture)>& on_picture);

  private:
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

}  // namespace vcu
