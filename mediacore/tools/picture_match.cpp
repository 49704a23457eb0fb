/*
 * Turns a clip into a list of picture hashes with FFmpeg's H.264 decoder, then sorts the pictures
 * of another decode run by searching that list. The search starts at a cursor, next_, that only
 * moves forward, so order matters as well as content. The reference has to be loaded before
 * pictures are handed in, and finish comes last because it books the unmatched tail as dropped.
 */
#include "mediacore/tools/picture_match.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <functional>
#include <string_view>

uint64_t picture_hash(const std::vector<uint8_t>& nv12) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(nv12.data()), nv12.size()));
}

bool PictureMatch::load_reference(const std::vector<AccessUnit>& units) {
    reference_.clear();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = ctx && packet && frame && avcodec_open2(ctx, codec, nullptr) == 0;
    std::vector<uint8_t> nv12;
    auto receive = [&] {
        // One packet can yield no picture or several, so this drains until the decoder reports
        // that it needs input or has ended.
        while (ok && avcodec_receive_frame(ctx, frame) == 0) {
            if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) {
                ok = false;
                break;
            }
            // The NV12 bytes the logic gets: the luma rows, then U and V interleaved.
            const int w = frame->width, height = frame->height;
            // Chroma sizes round up, so an odd width of 1279 still gets 640 chroma columns.
            const int cw = (w + 1) / 2, ch = (height + 1) / 2;
            // For 1280x720 this is 921600 luma bytes plus 640 * 2 * 360 = 460800 chroma bytes.
            nv12.resize(static_cast<size_t>(w) * height + static_cast<size_t>(cw) * 2 * ch);
            uint8_t* out = nv12.data();
            // Rows are copied one by one because linesize may exceed the width, and padding bytes
            // would change the hash.
            for (int y = 0; y < height; ++y, out += w)
                std::copy_n(frame->data[0] + y * frame->linesize[0], w, out);
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) {
                    *out++ = frame->data[1][y * frame->linesize[1] + x];
                    *out++ = frame->data[2][y * frame->linesize[2] + x];
                }
            const uint64_t h = picture_hash(nv12);
            reference_.push_back(h);
            av_frame_unref(frame);
        }
    };
    for (const AccessUnit& unit : units) {
        if (!ok || av_new_packet(packet, static_cast<int>(unit.size())) < 0) break;
        std::copy(unit.begin(), unit.end(), packet->data);
        const int sent = avcodec_send_packet(ctx, packet);
        av_packet_unref(packet);
        // A unit rejected as invalid data is skipped and decoding goes on; other send errors fail
        // the load.
        if (sent < 0 && sent != AVERROR_INVALIDDATA) ok = false;
        receive();
    }
    // The null packet starts draining, which releases the pictures still held back for reordering.
    if (ok) avcodec_send_packet(ctx, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return ok && !reference_.empty();
}

void PictureMatch::taken(const std::vector<uint8_t>& nv12) {
    const uint64_t h = picture_hash(nv12);
    const auto at =
        std::find(reference_.begin() + static_cast<std::ptrdiff_t>(next_), reference_.end(), h);
    // A wrong picture leaves next_ alone, so the following ones can still match.
    if (at == reference_.end()) {
        entries_.push_back({Fate::kWrong, -1});
        return;
    }
    const size_t index = static_cast<size_t>(at - reference_.begin());
    // With next_ at 3 and a match at 5, pictures 3 and 4 are entered as dropped, 5 as taken, and
    // next_ becomes 6.
    for (; next_ < index; ++next_)
        entries_.push_back({Fate::kDropped, static_cast<int64_t>(next_)});
    entries_.push_back({Fate::kTaken, static_cast<int64_t>(index)});
    next_ = index + 1;
}

void PictureMatch::finish() {
    for (; next_ < reference_.size(); ++next_)
        entries_.push_back({Fate::kDropped, static_cast<int64_t>(next_)});
}

size_t PictureMatch::count(Fate fate) const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [&](const Entry& e) { return e.fate == fate; }));
}

std::string PictureMatch::listing() const {
    std::string out;
    for (const Entry& e : entries_) {
        if (e.fate == Fate::kWrong)
            out += "wrong\n";
        else
            out += std::to_string(e.picture) + (e.fate == Fate::kTaken ? " taken\n" : " dropped\n");
    }
    return out;
}
