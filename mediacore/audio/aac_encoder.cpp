#include "mediacore/audio/aac_encoder.h"

#include <cstdio>
#include <cstring>
#include <new>

aacenc_handle* aacenc_init(unsigned sample_rate, unsigned channels, unsigned input_format) {
    if (input_format == 0 || input_format > 4) return nullptr;
    auto* h = new (std::nothrow) aacenc_handle;
    if (!h) return nullptr;
    h->sample_rate = sample_rate;
    h->channels = channels;
    h->input_format = input_format;
    h->enc = faacEncOpen(sample_rate, channels, &h->in_samples, &h->max_out);
    if (!h->enc) {
        printf("open aac encoder failed\n");
        delete h;
        return nullptr;
    }
    h->bits = input_format == 1 ? 16 : input_format == 2 ? 24 : 32;
    h->in_bytes = static_cast<int32_t>(h->in_samples * static_cast<unsigned long>(h->bits) / 8);
    h->out_buf.assign(h->max_out, 0);
    faacEncConfigurationPtr cfg = faacEncGetCurrentConfiguration(h->enc);
    if (!cfg || cfg->version != FAAC_CFG_VERSION) {
        faacEncClose(h->enc);
        delete h;
        return nullptr;
    }
    cfg->mpegVersion = MPEG4;
    cfg->aacObjectType = LOW;
    cfg->jointmode = 0;
    cfg->useLfe = 0;
    cfg->useTns = 0;
    cfg->bitRate = 48000;
    cfg->bandWidth = 32000;
    cfg->quantqual = 100;
    cfg->outputFormat = RAW_STREAM;
    cfg->inputFormat = input_format;
    cfg->shortctl = SHORTCTL_NORMAL;
    faacEncSetConfiguration(h->enc, cfg);
    h->ready = 1;
    printf("====dbg %s,%d,init aac encoder ok\n", __func__, __LINE__);
    return h;
}

int aacenc_encode(aacenc_handle* h, const uint8_t* pcm, int len, uint8_t* out) {
    if (!h || !h->ready || !h->enc || !pcm || len <= 10) return 0;
    uint8_t* dst = out ? out : h->out_buf.data();
    h->work.assign(pcm, pcm + len);
    size_t offset = 0;
    int result = 0;
    const size_t frame = static_cast<size_t>(h->in_bytes);
    while (h->work.size() - offset >= frame) {
        result = faacEncEncode(h->enc, reinterpret_cast<int32_t*>(h->work.data() + offset),
                               static_cast<unsigned>(h->in_samples), dst,
                               static_cast<unsigned>(h->max_out));
        offset += frame;
    }
    h->work.clear();
    return result;
}

void aacenc_close(aacenc_handle* h) {
    if (!h) return;
    h->ready = 0;
    if (h->enc) faacEncClose(h->enc);
    delete h;
}

int aac_silent_frame(uint8_t* buffer) {
    static const uint8_t kFrame[13] = {0xFF, 0xF1, 0x50, 0x40, 0x01, 0xBF, 0xFC,
                                       0x00, 0x00, 0x17, 0x83, 0xF0, 0x1C};
    if (!buffer) return 0;
    std::memcpy(buffer, kFrame, sizeof(kFrame));
    return static_cast<int>(sizeof(kFrame));
}
