/*
 * Turns interleaved PCM into AAC-LC frames through one libavcodec context, frame and packet kept
 * behind the handle. Opening fills in a default configuration and builds the codec; setting a
 * configuration builds it anew. Each encode call hands over at most one frame and takes back at
 * most one packet, which may hold earlier input. Calls without samples flush, one packet at a
 * time. Nothing here locks, so callers must not share a handle between threads unguarded.
 */
#include "faac.h"

#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {
constexpr unsigned kFrameSamples = 1024;
constexpr unsigned kMaxFrameBytesPerChannel = 768;  // 6144 bits per channel per frame
constexpr int kAdtsHeader = 7;

int sampling_index(unsigned long rate) {
    // The order is that of the ADTS sampling-frequency index, so entries can't be moved: 44100
    // sits at 4, and write_adts puts that number in the header.
    static const unsigned long rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                          22050, 16000, 12000, 11025, 8000,  7350};
    for (int i = 0; i < 13; ++i)
        if (rates[i] == rate) return i;
    return 4;
}
}  // namespace

struct faacEncoder {
    faacEncConfiguration config{};
    unsigned long sample_rate = 0;
    unsigned int channels = 0;
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool flushed = false;
};

// The FFmpeg free calls accept null and reset the pointer to null, so this also suits a half-built
// codec and may run twice.
static void close_codec(faacEncoder* e) {
    avcodec_free_context(&e->ctx);
    av_frame_free(&e->frame);
    av_packet_free(&e->packet);
}

static bool open_codec(faacEncoder* e) {
    close_codec(e);
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) return false;
    e->ctx = avcodec_alloc_context3(codec);
    e->frame = av_frame_alloc();
    e->packet = av_packet_alloc();
    if (!e->ctx || !e->frame || !e->packet) return false;
    e->ctx->sample_rate = static_cast<int>(e->sample_rate);
    e->ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&e->ctx->ch_layout, static_cast<int>(e->channels));
    // The configuration counts bits per channel and FFmpeg counts the whole stream: 64000 with two
    // channels gives 128000.
    e->ctx->bit_rate = static_cast<int64_t>(e->config.bitRate) * e->channels;
    e->ctx->profile = FF_PROFILE_AAC_LOW;
    // A bandwidth of 0 leaves the cutoff to the encoder; other values are held to half the sample
    // rate, so 30000 at 44100 Hz becomes 22050.
    if (e->config.bandWidth) {
        const unsigned nyquist = static_cast<unsigned>(e->sample_rate / 2);
        e->ctx->cutoff =
            static_cast<int>(e->config.bandWidth < nyquist ? e->config.bandWidth : nyquist);
    }
    e->ctx->time_base = AVRational{1, static_cast<int>(e->sample_rate)};
    av_opt_set_int(e->ctx->priv_data, "aac_ms", e->config.jointmode ? 1 : 0, 0);
    av_opt_set_int(e->ctx->priv_data, "aac_tns", e->config.useTns ? 1 : 0, 0);
    if (avcodec_open2(e->ctx, codec, nullptr) < 0) return false;
    // av_frame_get_buffer sizes the planes from the format, sample count and layout, so these must
    // be set first.
    e->frame->format = AV_SAMPLE_FMT_FLTP;
    e->frame->nb_samples = kFrameSamples;
    e->frame->sample_rate = e->ctx->sample_rate;
    if (av_channel_layout_copy(&e->frame->ch_layout, &e->ctx->ch_layout) < 0) return false;
    if (av_frame_get_buffer(e->frame, 0) < 0) return false;
    e->frame->pts = 0;
    e->flushed = false;
    return true;
}

faacEncHandle faacEncOpen(unsigned long sampleRate, unsigned int numChannels,
                          unsigned long* inputSamples, unsigned long* maxOutputBytes) {
    if (sampleRate == 0 || numChannels == 0 || numChannels > 8) return nullptr;
    auto* e = new (std::nothrow) faacEncoder;
    if (!e) return nullptr;
    e->sample_rate = sampleRate;
    e->channels = numChannels;
    e->config.version = FAAC_CFG_VERSION;
    e->config.name = "faac-ffmpeg";
    e->config.copyright = "";
    e->config.mpegVersion = MPEG4;
    e->config.aacObjectType = LOW;
    e->config.jointmode = 1;
    e->config.bitRate = 64000;
    e->config.bandWidth = 0;
    e->config.quantqual = 100;
    e->config.outputFormat = ADTS_STREAM;
    e->config.inputFormat = FAAC_INPUT_32BIT;
    e->config.shortctl = SHORTCTL_NORMAL;
    if (!open_codec(e)) {
        faacEncClose(e);
        return nullptr;
    }
    if (inputSamples) *inputSamples = kFrameSamples * numChannels;
    // Stereo gives 2048 samples per call and 768 * 2 + 7 = 1543 bytes, the 7 being room for the
    // ADTS header.
    if (maxOutputBytes) *maxOutputBytes = kMaxFrameBytesPerChannel * numChannels + kAdtsHeader;
    return e;
}

faacEncConfigurationPtr faacEncGetCurrentConfiguration(faacEncHandle handle) {
    return handle ? &handle->config : nullptr;
}

int faacEncSetConfiguration(faacEncHandle handle, faacEncConfigurationPtr config) {
    if (!handle || !config) return 0;
    if (config->aacObjectType != LOW) return 0;  // the native encoder makes AAC-LC only
    if (config->inputFormat < FAAC_INPUT_16BIT || config->inputFormat > FAAC_INPUT_FLOAT) return 0;
    // The caller may have edited the pointer from faacEncGetCurrentConfiguration in place, and
    // then the values are already here.
    if (config != &handle->config) handle->config = *config;
    if (handle->config.bitRate == 0) handle->config.bitRate = 64000;
    // Reopening drops samples still buffered in the old codec, restarts pts at 0 and clears the
    // flushed mark.
    return open_codec(handle) ? 1 : 0;
}

// Scales integer input to -1 to 1. 16-bit samples lie packed two to an int32_t, while a 24-bit
// sample takes a whole int32_t: 4194304 becomes 0.5.
static float sample_at(const faacEncoder* e, const int32_t* input, unsigned index) {
    switch (e->config.inputFormat) {
        case FAAC_INPUT_16BIT:
            return reinterpret_cast<const int16_t*>(input)[index] / 32768.0f;
        case FAAC_INPUT_24BIT:
            return input[index] / 8388608.0f;
        case FAAC_INPUT_FLOAT:
            return reinterpret_cast<const float*>(input)[index];
        default:
            return static_cast<float>(input[index] / 2147483648.0);
    }
}

// frame_len counts the header too and is split as 2, 8 and 3 bits over bytes 3 to 5: 1543 gives 0,
// 192 and 7.
static void write_adts(const faacEncoder* e, unsigned char* out, unsigned frame_len) {
    const int index = sampling_index(e->sample_rate);
    out[0] = 0xFF;
    out[1] = static_cast<unsigned char>(0xF1 | (e->config.mpegVersion == MPEG2 ? 0x08 : 0));
    out[2] = static_cast<unsigned char>(((LOW - 1) << 6) | (index << 2) | ((e->channels >> 2) & 1));
    out[3] = static_cast<unsigned char>(((e->channels & 3) << 6) | ((frame_len >> 11) & 3));
    out[4] = static_cast<unsigned char>((frame_len >> 3) & 0xFF);
    out[5] = static_cast<unsigned char>(((frame_len & 7) << 5) | 0x1F);
    out[6] = 0xFC;
}

int faacEncEncode(faacEncHandle handle, int32_t* inputBuffer, unsigned int samplesInput,
                  unsigned char* outputBuffer, unsigned int bufferSize) {
    if (!handle || !handle->ctx || !outputBuffer) return -1;
    int ret = 0;
    if (samplesInput == 0 || !inputBuffer) {
        if (!handle->flushed) {
            // The null frame starts the draining and is sent once; later empty calls go straight
            // to fetching a packet.
            handle->flushed = true;
            ret = avcodec_send_frame(handle->ctx, nullptr);
        }
    } else {
        if (handle->flushed) return -1;
        // The encoder may still hold a reference to the last frame's buffer, so overwriting it in
        // place could alter queued audio.
        if (av_frame_make_writable(handle->frame) < 0) return -1;
        const unsigned ch = handle->channels;
        const unsigned frames =
            samplesInput / ch > kFrameSamples ? kFrameSamples : samplesInput / ch;
        for (unsigned c = 0; c < ch; ++c) {
            auto* plane = reinterpret_cast<float*>(handle->frame->extended_data[c]);
            // A short block is filled up with silence: 1000 stereo samples give 500 per plane,
            // then 524 zeros.
            for (unsigned i = 0; i < kFrameSamples; ++i)
                plane[i] = i < frames ? sample_at(handle, inputBuffer, i * ch + c) : 0.0f;
        }
        ret = avcodec_send_frame(handle->ctx, handle->frame);
        handle->frame->pts += kFrameSamples;
    }
    if (ret < 0 && ret != AVERROR_EOF) return -1;
    ret = avcodec_receive_packet(handle->ctx, handle->packet);
    // Needing more input and being fully drained both give 0, so during a flush 0 marks the end.
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
    if (ret < 0) return -1;
    const bool adts = handle->config.outputFormat == ADTS_STREAM;
    const unsigned total = static_cast<unsigned>(handle->packet->size) + (adts ? kAdtsHeader : 0);
    if (total > bufferSize) {
        av_packet_unref(handle->packet);
        return -1;
    }
    unsigned char* dst = outputBuffer;
    if (adts) {
        write_adts(handle, dst, total);
        dst += kAdtsHeader;
    }
    std::memcpy(dst, handle->packet->data, static_cast<size_t>(handle->packet->size));
    av_packet_unref(handle->packet);
    return static_cast<int>(total);
}

int faacEncClose(faacEncHandle handle) {
    if (!handle) return -1;
    close_codec(handle);
    delete handle;
    return 0;
}
