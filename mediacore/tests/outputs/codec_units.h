// Test media for the output writers: H.265 access units from libx265 and H.264 units with chosen
// encoder options, through libavcodec. Empty when the encoder is missing.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

// libx265 keeps some of its frame-filter buffers after x265_encoder_close; the leak checker is
// told so. Weak: several sources of one test program include this header, and the codec kit
// says the same.
extern "C" __attribute__((used, weak)) const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}

namespace outputs_test {

using Unit = std::vector<uint8_t>;

inline std::vector<Unit> encode_units(const char* encoder, int width, int height, AVRational rate,
                                      int count, const char* params_key, const char* params) {
    std::vector<Unit> units;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) return units;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = AVRational{rate.den, rate.num};
    ctx->framerate = rate;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = rate.num / rate.den;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    if (params_key && params) av_opt_set(ctx->priv_data, params_key, params, 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return units;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, packet) == 0) {
            units.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < count; ++i) {
        av_frame_make_writable(frame);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame->data[0][y * frame->linesize[0] + x] =
                    static_cast<uint8_t>(x * 3 + y + i * 5);
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < height / 2; ++y)
                for (int x = 0; x < width / 2; ++x)
                    frame->data[p][y * frame->linesize[p] + x] =
                        static_cast<uint8_t>(100 + p * x + i);
        frame->pts = i;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return units;
}

inline std::vector<Unit> make_h265_units(int width, int height, AVRational rate, int count,
                                         const char* x265_params = "log-level=none") {
    return encode_units("libx265", width, height, rate, count, "x265-params", x265_params);
}

inline std::vector<Unit> make_h264_units_at(int width, int height, AVRational rate, int count) {
    return encode_units("libx264", width, height, rate, count, nullptr, nullptr);
}

// NAL units of an Annex B buffer without their start codes (3- or 4-byte ones).
inline std::vector<Unit> split_nal_units(const Unit& data) {
    std::vector<Unit> out;
    size_t i = 0, start = std::string::npos;
    while (i + 3 <= data.size()) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start != std::string::npos) {
                size_t end = i;
                if (end > start && data[end - 1] == 0) --end;
                out.emplace_back(data.begin() + start, data.begin() + end);
            }
            start = i + 3;
            i += 3;
        } else {
            ++i;
        }
    }
    if (start != std::string::npos && start < data.size())
        out.emplace_back(data.begin() + start, data.end());
    return out;
}

}  // namespace outputs_test
