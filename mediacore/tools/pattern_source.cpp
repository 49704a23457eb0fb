/*
 * Makes test media on demand: a moving picture encoded with libx264 and a 1 kHz stereo tone
 * encoded as AAC. Each call for a unit feeds its encoder until one comes out, and video and audio
 * keep separate positions, so the calls may be mixed in any order. A missing encoder shows in ok()
 * and as empty units, not as an exception. adts_wrap stands apart and puts a header before a raw
 * AAC unit.
 */
#include "mediacore/tools/pattern_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "mediacore/audio/aac_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

struct PatternSource::Impl {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    aacenc_handle* aac = nullptr;
    // Packets received but not yet handed out; next_video draws a new picture only when this is
    // empty.
    std::deque<MediaUnit> units;
    int64_t next_pts = 0;
    int64_t tone_sample = 0;
    int fps = 30;

    void draw(int64_t i) {
        // The encoder may still hold a reference to the previous picture's buffer, so the frame
        // needs a buffer of its own before it is drawn over.
        av_frame_make_writable(frame);
        const int w = frame->width, h = frame->height;
        // Diagonal ramps that move a little each frame, and a bar that sweeps across.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame->data[0][y * frame->linesize[0] + x] =
                    static_cast<uint8_t>((x + y + i * 4) / 2);
        // The bar moves 8 pixels a frame and wraps at the width: at 1280 it is back at the left
        // edge on frame 160.
        const int bar = static_cast<int>((i * 8) % w);
        for (int y = 0; y < h; ++y)
            for (int x = bar; x < bar + 16 && x < w; ++x)
                frame->data[0][y * frame->linesize[0] + x] = 235;
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(96 + x / 8);
                frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(160 - y / 8);
            }
    }
};

PatternSource::PatternSource(int width, int height, int fps, int bit_rate) : impl_(new Impl) {
    Impl& m = *impl_;
    m.fps = fps;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec) m.ctx = avcodec_alloc_context3(codec);
    if (m.ctx) {
        m.ctx->width = width;
        m.ctx->height = height;
        m.ctx->time_base = AVRational{1, fps};
        m.ctx->framerate = AVRational{fps, 1};
        m.ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        m.ctx->gop_size = fps;
        m.ctx->max_b_frames = 0;
        m.ctx->bit_rate = bit_rate;
        av_opt_set(m.ctx->priv_data, "preset", "ultrafast", 0);
        av_opt_set(m.ctx->priv_data, "tune", "zerolatency", 0);
        av_opt_set(m.ctx->priv_data, "x264-params", "scenecut=0:log-level=none", 0);
        // avcodec_free_context also sets ctx to null, which is how ok() and next_video learn that
        // opening failed.
        if (avcodec_open2(m.ctx, codec, nullptr) < 0) avcodec_free_context(&m.ctx);
    }
    m.frame = av_frame_alloc();
    m.frame->format = AV_PIX_FMT_YUV420P;
    m.frame->width = width;
    m.frame->height = height;
    av_frame_get_buffer(m.frame, 0);
    m.packet = av_packet_alloc();
    m.aac = aacenc_init(48000, 2, 1);
}

PatternSource::~PatternSource() {
    Impl& m = *impl_;
    if (m.aac) aacenc_close(m.aac);
    av_packet_free(&m.packet);
    av_frame_free(&m.frame);
    avcodec_free_context(&m.ctx);
}

bool PatternSource::ok() const {
    return impl_->ctx && impl_->aac;
}

MediaUnit PatternSource::next_video() {
    Impl& m = *impl_;
    if (!m.ctx) return {};
    while (m.units.empty()) {
        m.draw(m.next_pts);
        m.frame->pts = m.next_pts;
        m.frame->pict_type = m.next_pts % m.fps == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        ++m.next_pts;
        if (avcodec_send_frame(m.ctx, m.frame) < 0) return {};
        while (avcodec_receive_packet(m.ctx, m.packet) == 0) {
            m.units.emplace_back(m.packet->data, m.packet->data + m.packet->size);
            av_packet_unref(m.packet);
        }
    }
    MediaUnit unit = std::move(m.units.front());
    m.units.pop_front();
    return unit;
}

MediaUnit PatternSource::next_audio() {
    Impl& m = *impl_;
    if (!m.aac) return {};
    std::vector<uint8_t> out(m.aac->max_out);
    // An encoder may give nothing for its first blocks, so up to 8 are tried. tone_sample runs on
    // across blocks and calls, which keeps the sine free of jumps.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::vector<uint8_t> pcm(1024 * 4);
        for (int i = 0; i < 1024; ++i, ++m.tone_sample) {
            // One period is 48 samples. At sample 12 the sine is 1, so v is 13107, written low
            // byte first to both channels.
            const auto v = static_cast<int16_t>(std::lround(
                0.4 * 32767.0 * std::sin(2.0 * M_PI * 1000.0 * m.tone_sample / 48000.0)));
            for (int c = 0; c < 2; ++c) {
                pcm[i * 4 + c * 2] = static_cast<uint8_t>(v & 0xFF);
                pcm[i * 4 + c * 2 + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
            }
        }
        const int n = aacenc_encode(m.aac, pcm.data(), static_cast<int>(pcm.size()), out.data());
        if (n > 0) return MediaUnit(out.begin(), out.begin() + n);
    }
    return {};
}

MediaUnit adts_wrap(const MediaUnit& raw) {
    const unsigned len = static_cast<unsigned>(raw.size()) + 7;
    // The 13-bit length includes these 7 bytes and is split into 2, 8 and 3 bits: a 200-byte unit
    // gives 207, stored as 0, 25 and 7. A raw unit may therefore hold at most 8184 bytes. The
    // fixed fields declare AAC-LC, 48 kHz, two channels and no CRC, so other audio would be
    // mislabelled.
    const uint8_t header[7] = {0xFF,
                               0xF1,
                               static_cast<uint8_t>((1 << 6) | (3 << 2)),
                               static_cast<uint8_t>((2 << 6) | ((len >> 11) & 3)),
                               static_cast<uint8_t>((len >> 3) & 0xFF),
                               static_cast<uint8_t>(((len & 7) << 5) | 0x1F),
                               0xFC};
    // Sized once and filled: the header followed by the unit, without a reallocation between.
    MediaUnit out(len);
    std::copy(std::begin(header), std::end(header), out.begin());
    std::copy(raw.begin(), raw.end(), out.begin() + sizeof header);
    return out;
}
