/*
 * Encodes PCM to AAC with FAAC through a handle that carries all state between calls. Both encode
 * functions add their PCM to the handle's work buffer, turn each whole frame into an entry of its
 * pending queue and then hand out from that queue, one frame or all of them. aacenc_flush ends the
 * stream and makes the handle refuse further PCM, and aacenc_close frees it. The handle has no
 * lock, so calls on one handle must not overlap.
 */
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
    // Formats 3 and 4, 32-bit integer and float, both take four bytes per sample.
    h->bits = input_format == 1 ? 16 : input_format == 2 ? 24 : 32;
    // in_samples already covers all channels: 2048 samples of 16 bits are 4096 bytes.
    h->in_bytes = static_cast<int32_t>(h->in_samples * static_cast<unsigned long>(h->bits) / 8);
    h->out_buf.assign(h->max_out, 0);
    faacEncConfigurationPtr cfg = faacEncGetCurrentConfiguration(h->enc);
    // The version shows whether the library's configuration struct is the one this code was
    // compiled against. With another layout, the assignments below could write to the wrong
    // fields.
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

namespace {

// Encodes one frame of PCM (or flushes with nullptr) and queues what comes out; false on error.
bool encode_one(aacenc_handle* h, const uint8_t* frame_pcm) {
    // A null pointer with 0 samples is FAAC's request to give out a frame it still holds back.
    const int bytes =
        faacEncEncode(h->enc, reinterpret_cast<int32_t*>(const_cast<uint8_t*>(frame_pcm)),
                      frame_pcm ? static_cast<unsigned>(h->in_samples) : 0, h->out_buf.data(),
                      static_cast<unsigned>(h->max_out));
    if (bytes < 0) return false;
    // Copied out because the next encoder call writes over out_buf.
    if (bytes > 0) h->pending.emplace_back(h->out_buf.begin(), h->out_buf.begin() + bytes);
    return true;
}

// Adds `pcm` behind the kept PCM and encodes every whole frame; false on an encoder error.
bool encode_whole_frames(aacenc_handle* h, const uint8_t* pcm, int len) {
    h->work.insert(h->work.end(), pcm, pcm + len);
    const size_t frame = static_cast<size_t>(h->in_bytes);
    size_t offset = 0;
    bool ok = true;
    // offset also moves past a frame the encoder refused, so that frame is dropped and not tried
    // again; the PCM behind it stays in work.
    for (; ok && h->work.size() - offset >= frame; offset += frame)
        ok = encode_one(h, h->work.data() + offset);
    h->work.erase(h->work.begin(), h->work.begin() + static_cast<long>(offset));
    return ok;
}

// ready is 1 from a successful aacenc_init until aacenc_flush or aacenc_close, so encoding after a
// flush returns 0.
bool usable(const aacenc_handle* h) {
    return h && h->ready && h->enc;
}

}  // namespace

int aacenc_encode(aacenc_handle* h, const uint8_t* pcm, int len, uint8_t* out) {
    if (!usable(h) || !pcm || len <= 10) return 0;
    const bool ok = encode_whole_frames(h, pcm, len);
    // An encoder error is reported only when no frame is queued; otherwise the queued frame is
    // handed out first.
    if (h->pending.empty()) return ok ? 0 : -1;
    const std::vector<uint8_t> frame = std::move(h->pending.front());
    h->pending.pop_front();
    // Without out, the frame lies in the handle's own buffer, and the caller must use it before
    // the next call encodes over it.
    uint8_t* dst = out ? out : h->out_buf.data();
    std::memcpy(dst, frame.data(), frame.size());
    return static_cast<int>(frame.size());
}

// Frames are appended to whatever the vector already holds. On an encoder error the frames
// finished before it are still handed over, although the result is -1.
int aacenc_encode_frames(aacenc_handle* h, const uint8_t* pcm, int len,
                         std::vector<std::vector<uint8_t>>& frames) {
    if (!usable(h) || !pcm || len <= 10) return 0;
    const bool ok = encode_whole_frames(h, pcm, len);
    int count = 0;
    for (; !h->pending.empty(); ++count) {
        frames.push_back(std::move(h->pending.front()));
        h->pending.pop_front();
    }
    return ok ? count : -1;
}

int aacenc_flush(aacenc_handle* h, std::vector<std::vector<uint8_t>>& frames) {
    if (!usable(h)) return 0;
    bool ok = true;
    if (!h->work.empty()) {
        // work is always shorter than a frame between calls, so this only lengthens it: 1000 kept
        // bytes of a 4096-byte frame get 3096 zero bytes.
        h->work.resize(static_cast<size_t>(h->in_bytes), 0);  // silence after the last sample
        ok = encode_one(h, h->work.data());
        h->work.clear();
    }
    // The encoder hands out one held-back frame per flush call until none is left.
    while (ok) {
        const size_t before = h->pending.size();
        ok = encode_one(h, nullptr);
        // A queue that did not grow means that the encoder returned no bytes and is empty; without
        // this check the loop would not end.
        if (h->pending.size() == before) break;
    }
    h->ready = 0;
    int count = 0;
    for (; !h->pending.empty(); ++count) {
        frames.push_back(std::move(h->pending.front()));
        h->pending.pop_front();
    }
    return ok ? count : -1;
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
