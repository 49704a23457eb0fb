/*
 * Supplies NV12 pictures from a drawn pattern, a raw NV12 file or a video file that libavformat
 * and libavcodec can read. The pattern is drawn straight into the target; the two file sources
 * first get a whole picture of their own and let Scaler convert it to the target's size. Both
 * start again at the end of their file, and fill answers false when even that yields no picture.
 * The make functions return null with a reason when a source cannot be set up.
 */
#include "platform/logic_peer/frame_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/logic_peer/picture_pattern.h"

namespace logic_peer {
namespace {

class PatternSource : public FrameSource {
  public:
    bool fill(const PictureTarget& t, uint32_t sequence) override {
        draw_pattern_nv12(t.y, t.pitch_y, t.uv, t.pitch_uv, t.width, t.height, sequence);
        return true;
    }
};

// Scales an NV12 or decoded picture into the target (sizes may differ).
class Scaler {
  public:
    ~Scaler() { sws_freeContext(ctx_); }
    bool scale(const uint8_t* const src[4], const int src_pitch[4], int w, int h,
               AVPixelFormat format, const PictureTarget& t) {
        // Reuses the context while sizes and format stay the same and replaces it when they
        // change, so the result must always go back into ctx_.
        ctx_ = sws_getCachedContext(ctx_, w, h, format, t.width, t.height, AV_PIX_FMT_NV12,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!ctx_) return false;
        // NV12 has two planes, luma and interleaved chroma; the other two entries stay null.
        uint8_t* dst[4] = {t.y, t.uv, nullptr, nullptr};
        const int dst_pitch[4] = {t.pitch_y, t.pitch_uv, 0, 0};
        return sws_scale(ctx_, src, src_pitch, 0, h, dst, dst_pitch) > 0;
    }

  private:
    SwsContext* ctx_ = nullptr;
};

class RawNv12Source : public FrameSource {
  public:
    RawNv12Source(std::ifstream in, int w, int h) : in_(std::move(in)), w_(w), h_(h) {
        // Full-size luma plus chroma at half height: 1920 x 1080 needs 3110400 bytes. The cast
        // comes first so that the product is not computed in int.
        frame_.resize(static_cast<size_t>(w) * h * 3 / 2);
    }
    bool fill(const PictureTarget& t, uint32_t) override {
        if (!read_frame()) return false;
        const uint8_t* src[4] = {frame_.data(), frame_.data() + size_t(w_) * h_, nullptr, nullptr};
        // A chroma row holds w / 2 pairs of two bytes, so its pitch equals that of luma.
        const int pitch[4] = {w_, w_, 0, 0};
        return scaler_.scale(src, pitch, w_, h_, AV_PIX_FMT_NV12, t);
    }

  private:
    bool read_frame() {
        // The second attempt follows the rewind; a file shorter than one frame fails both. An
        // incomplete frame at the end is overwritten by the first one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (in_.read(reinterpret_cast<char*>(frame_.data()),
                         static_cast<std::streamsize>(frame_.size())))
                return true;
            // The failed read leaves the stream in a failed state, in which seekg would do
            // nothing.
            in_.clear();  // at the end: start again
            in_.seekg(0);
        }
        return false;
    }
    std::ifstream in_;
    int w_, h_;
    std::vector<uint8_t> frame_;
    Scaler scaler_;
};

class DecodedSource : public FrameSource {
  public:
    // These calls accept pointers that are still null, so an open that failed halfway is cleaned
    // up here too.
    ~DecodedSource() override {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
    }
    bool open(const std::string& path, std::string* reason) {
        if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format_, nullptr) < 0) {
            *reason = "cannot read " + path;
            return false;
        }
        const AVCodec* decoder = nullptr;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder) {
            *reason = "no video in " + path;
            return false;
        }
        codec_ = avcodec_alloc_context3(decoder);
        // Has to precede avcodec_open2: a decoder may need the stream's parameters and extra data
        // to open.
        avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar);
        if (avcodec_open2(codec_, decoder, nullptr) < 0) {
            *reason = "cannot decode the video of " + path;
            return false;
        }
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        return true;
    }
    bool fill(const PictureTarget& t, uint32_t) override {
        if (!next_frame()) return false;
        // Size and format are taken from each frame, so a change in the middle of the stream
        // reaches the scaler.
        return scaler_.scale(frame_->data, frame_->linesize, frame_->width, frame_->height,
                             static_cast<AVPixelFormat>(frame_->format), t);
    }

  private:
    // Asks the decoder for a frame before feeding it, since one packet may yield none or several.
    // Reaching the end once is normal; reaching it twice in one call without a frame means the
    // file gives none.
    bool next_frame() {
        for (int rewinds = 0; rewinds < 2;) {
            const int got = avcodec_receive_frame(codec_, frame_);
            if (got == 0) return true;
            if (got == AVERROR_EOF) {  // at the end: start again
                av_seek_frame(format_, stream_, 0, AVSEEK_FLAG_BACKWARD);
                // A drained decoder takes no more packets until it is flushed.
                avcodec_flush_buffers(codec_);
                ++rewinds;
                continue;
            }
            const int read = av_read_frame(format_, packet_);
            if (read < 0) {
                // The null packet starts draining: frames the decoder still holds back come out
                // first, then AVERROR_EOF leads to the rewind above.
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
        }
        return false;
    }
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    Scaler scaler_;
};

}  // namespace

std::unique_ptr<FrameSource> make_pattern_source() {
    return std::make_unique<PatternSource>();
}

std::unique_ptr<FrameSource> make_raw_nv12_source(const std::string& path, int width, int height,
                                                  std::string* reason) {
    std::ifstream in(path, std::ios::binary);
    // Chroma is halved in both directions, hence the even size. The file's length is not checked
    // here; one that is too short shows up in fill.
    if (!in || width <= 0 || height <= 0 || width % 2 || height % 2) {
        *reason =
            in ? "raw NV12 input needs an even size (--input-size WxH)" : "cannot read " + path;
        return nullptr;
    }
    return std::make_unique<RawNv12Source>(std::move(in), width, height);
}

std::unique_ptr<FrameSource> make_decoded_source(const std::string& path, std::string* reason) {
    auto source = std::make_unique<DecodedSource>();
    if (!source->open(path, reason)) return nullptr;
    return source;
}

}  // namespace logic_peer
