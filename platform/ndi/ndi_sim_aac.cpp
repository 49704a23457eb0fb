/*
 * Turns compressed AAC frames into planar float PCM and buffers PCM for readers that run at their
 * own pace. The decoder is reopened whenever the configuration bytes differ from those of the last
 * successful open, and whatever one packet yields is gathered into a single planar block. The ring
 * numbers frames absolutely from its last restart, so several readers can share it while each
 * holds only a cursor. Neither class takes a lock, so callers must serialise access.
 */
#include "platform/ndi/ndi_sim_aac.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ndi_sim::detail {

AacDecoder::~AacDecoder() {
    close();
}

void AacDecoder::close() {
    avcodec_free_context(&ctx_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    config_.clear();
}

// A failure part way leaves the members half built; decode() then calls close(), so the next
// attempt starts from nothing.
bool AacDecoder::open(const uint8_t* config, size_t config_size) {
    close();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (!codec) return false;
    ctx_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!ctx_ || !packet_ || !frame_) return false;
    // FFmpeg may read past the end of extradata, so the zeroed padding is required. The context
    // owns this buffer and frees it.
    ctx_->extradata = static_cast<uint8_t*>(av_mallocz(config_size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!ctx_->extradata) return false;
    std::memcpy(ctx_->extradata, config, config_size);
    ctx_->extradata_size = static_cast<int>(config_size);
    if (avcodec_open2(ctx_, codec, nullptr) < 0) return false;
    config_.assign(config, config + config_size);
    return true;
}

bool AacDecoder::decode(const uint8_t* config, size_t config_size, const uint8_t* frame,
                        size_t size, std::vector<float>& planar, int* channels, int* samples,
                        int* rate) {
    *samples = 0;
    const bool same_config =
        ctx_ && config_.size() == config_size && std::equal(config_.begin(), config_.end(), config);
    if (!config || config_size < 2 || !frame || size == 0 ||
        (!same_config && !open(config, config_size))) {
        if (!failed_logged_) std::fprintf(stderr, "ndi: AAC with an unusable configuration\n");
        failed_logged_ = true;
        close();
        return false;
    }
    // The packet gets its own padded buffer, so the caller's frame needs no padding.
    if (av_new_packet(packet_, static_cast<int>(size)) < 0) return false;
    std::memcpy(packet_->data, frame, size);
    const int sent = avcodec_send_packet(ctx_, packet_);
    av_packet_unref(packet_);
    if (sent < 0) {
        if (!failed_logged_) std::fprintf(stderr, "ndi: an AAC frame does not decode\n");
        failed_logged_ = true;
        return false;
    }
    planar.clear();
    // One packet may yield no frame or several. With none, `samples` stays 0 and the answer is
    // false without a log line.
    while (avcodec_receive_frame(ctx_, frame_) == 0) {
        const int n = frame_->nb_samples;
        const int ch = frame_->ch_layout.nb_channels;
        if (frame_->format == AV_SAMPLE_FMT_FLTP && n > 0 && ch > 0) {
            // Planar output of several decoded frames: grow each channel's run.
            std::vector<float> merged(static_cast<size_t>(ch) * (*samples + n));
            // Channel starts move as the runs grow: with 1024 samples held and 1024 new, channel 1
            // moves from offset 1024 to 2048 and its new samples land at 3072.
            for (int c = 0; c < ch; ++c) {
                if (*samples)
                    std::memcpy(&merged[static_cast<size_t>(c) * (*samples + n)],
                                &planar[static_cast<size_t>(c) * *samples],
                                static_cast<size_t>(*samples) * sizeof(float));
                std::memcpy(&merged[static_cast<size_t>(c) * (*samples + n) + *samples],
                            frame_->extended_data[c], static_cast<size_t>(n) * sizeof(float));
            }
            planar.swap(merged);
            *samples += n;
            *channels = ch;
            *rate = frame_->sample_rate;
        }
        av_frame_unref(frame_);
    }
    return *samples > 0;
}

void PcmRing::append(const float* planar, int channels, int samples, int rate) {
    if (channels <= 0 || samples <= 0 || rate <= 0) return;
    if (channels != channels_ || rate != rate_) {
        channels_ = channels;
        rate_ = rate;
        capacity_ = static_cast<size_t>(rate) * kKeptSeconds;
        ring_.assign(capacity_ * channels, 0.0f);
        // Numbering restarts here; read() resynchronises a cursor that now lies beyond `end_`.
        end_ = 0;
    }
    for (int i = 0; i < samples; ++i) {
        // With a capacity of 48000 and two channels, frame 48005 wraps to frame 5, slot 10.
        const size_t slot = static_cast<size_t>((end_ + i) % capacity_) * channels;
        for (int c = 0; c < channels; ++c)
            ring_[slot + c] = planar[static_cast<size_t>(c) * samples + i];
    }
    end_ += static_cast<uint64_t>(samples);
}

int PcmRing::read(uint64_t* cursor, float* out, int channels, int samples) const {
    if (end_ == 0 || samples <= 0) return 0;
    const uint64_t oldest = end_ > capacity_ ? end_ - capacity_ : 0;
    uint64_t at = *cursor;
    // With `end_` 20000, a cursor of 10000 and 480 samples wanted, the lag of 10000 exceeds 9600,
    // so reading resumes at 19520.
    if (at == 0 || at > end_ || at < oldest || end_ - at > kMaxLagFrames)
        at = end_ > static_cast<uint64_t>(samples) ? end_ - samples : 0;
    // Matters when more samples are asked for than the ring holds: the start may not precede the
    // oldest kept frame.
    at = std::max(at, oldest);
    const int n = static_cast<int>(std::min<uint64_t>(end_ - at, static_cast<uint64_t>(samples)));
    const int ch = std::min(channels, channels_);
    for (int i = 0; i < n; ++i) {
        const size_t slot = static_cast<size_t>((at + i) % capacity_) * channels_;
        for (int c = 0; c < ch; ++c)
            out[static_cast<size_t>(c) * samples + i] = ring_[slot + c];
    }
    *cursor = at + n;
    return n;
}

}  // namespace ndi_sim::detail
