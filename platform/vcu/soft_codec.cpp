/*
 * Encodes kit picture buffers with libx264 or libx265 through FFmpeg, and decodes coded pictures
 * back into tiled kit buffers. Opening translates the channel parameters into codec options; each
 * encode then wraps or converts the source, attaches its QP regions, sends the frame and drains
 * the finished packets to the callback, and a flush drains the rest. Frame, scratch picture and
 * packet are reused from call to call, so encoding and flushing need a successful open first. The
 * decoder instead opens itself on its first call.
 */
#include "platform/vcu/soft_codec.h"

#include <pthread.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

#include "platform/vcu/codec_lines.h"
#include "platform/vcu/kit_convert.h"
#include "platform/vcu/kit_encoder.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"

namespace vcu {
namespace {

std::string av_text(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

struct ProfileName {
    uint32_t profile_id;  // low byte of the kit profile (AVC) or the whole word (HEVC)
    const char* name;
};

constexpr ProfileName kAvcProfiles[] = {
    {0x42, "baseline"}, {0x4D, "main"}, {0x64, "high"}, {0x6E, "high10"}, {0x7A, "high422"},
};
constexpr ProfileName kHevcProfiles[] = {
    {AL_PROFILE_HEVC_MAIN, "main"},
    {AL_PROFILE_HEVC_MAIN_STILL, "mainstillpicture"},
    {AL_PROFILE_HEVC_MAIN10, "main10"},
    {AL_PROFILE_HEVC_MAIN_INTRA, "main-intra"},
};

// An HEVC profile missing from the table is opened as main and an AVC one as high, so an unlisted
// profile does not fail here.
const char* profile_name(const AL_TEncChanParam& c, bool hevc) {
    if (hevc) {
        for (const ProfileName& p : kHevcProfiles)
            if (p.profile_id == c.profile) return p.name;
        return "main";
    }
    for (const ProfileName& p : kAvcProfiles)
        if (p.profile_id == (c.profile & 0xFF)) return p.name;
    return "high";
}

int slice_type_of(int av_pict_type) {
    switch (av_pict_type) {
        case AV_PICTURE_TYPE_I:
            return AL_SLICE_TYPE_I;
        case AV_PICTURE_TYPE_B:
            return AL_SLICE_TYPE_B;
        default:
            return AL_SLICE_TYPE_P;
    }
}

// av_buffer_create falls back to its own free function when given null, which would release memory
// the kit buffer owns; this callback leaves it alone.
void no_free(void*, uint8_t*) {}

constexpr int kQpRange8Bit = 51;

// Gives the calling thread another name while it lives. The codecs start their threads when they
// open, and a new thread inherits its creator's name: under the codec's own name they are told
// apart from the engine's threads (top -H, the benchmarks).
class ThreadNameAround {
  public:
    explicit ThreadNameAround(const char* name) {
        // The old name is put back only if it could be read; otherwise the thread keeps the new
        // one.
        saved_ = pthread_getname_np(pthread_self(), old_, sizeof old_) == 0;
        pthread_setname_np(pthread_self(), name);
    }
    ~ThreadNameAround() {
        if (saved_) pthread_setname_np(pthread_self(), old_);
    }
    ThreadNameAround(const ThreadNameAround&) = delete;
    ThreadNameAround& operator=(const ThreadNameAround&) = delete;

  private:
    char old_[16] = {};  // the longest name Linux keeps, with its end
    bool saved_ = false;
};

}  // namespace

SoftCodec::~SoftCodec() {
    close();
}

// Works on a codec that never opened or is already closed, since the FFmpeg free functions accept
// null and reset the pointers. Both open and the destructor rely on that.
void SoftCodec::close() {
    const bool was_open = ctx_ != nullptr;
    avcodec_free_context(&ctx_);
    av_frame_free(&frame_);
    av_frame_free(&scratch_);
    av_packet_free(&packet_);
    // The repeats the closed codec's lines still hold back are counted now, not at the next line.
    if (was_open) codec_lines_flush();
}

bool SoftCodec::open(const AL_TEncChanParam& c, int width, int height, std::string* reason) {
    // Lets an open codec be opened again with other parameters, without leaking the previous
    // context.
    close();
    codec_lines_install();
    hevc_ = AL_IsHevc(c.profile);
    width_ = width;
    height_ = height;
    const AVCodec* codec = avcodec_find_encoder_by_name(hevc_ ? "libx265" : "libx264");
    if (!codec) {
        *reason = hevc_ ? "libx265 is not available" : "libx264 is not available";
        return false;
    }
    ctx_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    scratch_ = av_frame_alloc();
    packet_ = av_packet_alloc();

    const int fps_num = c.rc.frame_rate * 1000;
    const int fps_den = c.rc.clock_ratio ? c.rc.clock_ratio : 1000;
    ctx_->width = width;
    ctx_->height = height;
    // The pixel format decides which sources can be read in place in fill_frame: I420 for libx265
    // and NV12 for libx264. The other layout is converted.
    ctx_->pix_fmt = hevc_ ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
    // The inverse of the picture rate, so a pts step of 1 is one picture. A frame_rate of 60 with
    // a clock_ratio of 1001 gives 60000/1001, about 59.94 per second; a zero ratio counts as 1000,
    // which is exactly 60.
    ctx_->time_base = AVRational{fps_den, fps_num};
    ctx_->framerate = AVRational{fps_num, fps_den};
    const int threads =
        AL_SoftCodec_ThreadsFor(width, height, static_cast<double>(fps_num) / fps_den);
    ctx_->thread_count = threads;
    ctx_->thread_type = FF_THREAD_SLICE;  // slice threads add no picture of delay
    ctx_->max_b_frames = c.gop.num_b;
    // No key-frame interval of the codec's own: the encoder forces every IDR picture, so that the
    // GOP length and IDR frequency can change while the stream runs.
    ctx_->gop_size = 0x7FFFFFFF;
    ctx_->keyint_min = ctx_->gop_size;
    if (c.level) ctx_->level = c.level;

    const AL_TRCParam& rc = c.rc;
    const int64_t target = rc.target_bit_rate;
    const int64_t max = std::max<int64_t>(rc.max_bit_rate, target);
    // cpb_size is divided as 1/90000 s ticks: 135000 is 1.5 s, which at 4000000 bit/s makes a
    // buffer of 6000000 bits. The duration is kept so that set_bit_rate can size the buffer for a
    // new rate.
    cpb_seconds_ = rc.cpb_size ? rc.cpb_size / 90000.0 : 1.0;
    bool const_qp = rc.mode == AL_RC_CONST_QP;
    if (!const_qp) {
        ctx_->bit_rate = target;
        // CBR and the plugin mode cap the rate at the target itself; the others may rise to the
        // maximum, which the line above keeps from falling below the target.
        ctx_->rc_max_rate = rc.mode == AL_RC_CBR || rc.mode == AL_RC_PLUGIN ? target : max;
        ctx_->rc_buffer_size = static_cast<int>(ctx_->rc_max_rate * cpb_seconds_);
        ctx_->rc_initial_buffer_occupancy =
            static_cast<int>(ctx_->rc_max_rate * (rc.initial_removal_delay / 90000.0));
    }
    // The codec takes one QP range for all picture types, so the narrowest wins: minimums 10, 12
    // and 15 give 15, maximums 51, 45 and 48 give 45. The start values -1 and 99 mean no limit was
    // set and leave the codec's own.
    int min_qp = -1, max_qp = 99;
    for (int i = 0; i < 3; ++i) {
        if (rc.min_qp[i] >= 0) min_qp = std::max<int>(min_qp, rc.min_qp[i]);
        if (rc.max_qp[i] >= 0) max_qp = std::min<int>(max_qp, rc.max_qp[i]);
    }
    if (min_qp >= 0) ctx_->qmin = min_qp;
    if (max_qp <= 51) ctx_->qmax = max_qp;
    const int qp = rc.initial_qp >= 0 ? rc.initial_qp : 30;

    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "preset", AL_SoftCodec_Preset().c_str(), 0);
    av_dict_set(&opts, "tune", "zerolatency", 0);  // no picture of delay inside the codec
    av_dict_set(&opts, "profile", profile_name(c, hevc_), 0);
    av_dict_set(&opts, "forced-idr", "1", 0);
    const int slices = std::max<int>(1, c.num_slices);
    std::string params;
    if (hevc_) {
        // Turning off the look-ahead, adaptive B pictures and scene cuts keeps libx265 from
        // holding pictures back for analysis or placing key pictures by itself. With
        // repeat-headers the parameter sets go out with each key picture, so a decoder can start
        // there.
        params =
            "log-level=error:rc-lookahead=0:lookahead-slices=0:frame-threads=1:b-adapt=0"
            ":scenecut=0:open-gop=0:repeat-headers=1:aud=0:bframes=" +
            std::to_string(c.gop.num_b) + ":pools=" + std::to_string(threads);
        // One slice: libx265 holds a picture back when it cuts pictures into slices, and the
        // one-picture input pipeline has no source buffer to spare for that.
        if (c.level) params += ":level-idc=" + std::to_string(c.level);
        if (c.qp_table_mode != AL_QP_TABLE_NONE) params += ":aq-mode=1";  // QP offsets need it
        if (const_qp) params += ":qp=" + std::to_string(qp);
        av_dict_set(&opts, "x265-params", params.c_str(), 0);
    } else {
        // The same choices for libx264, with sliced threads so that several threads share one
        // picture instead of working on successive ones.
        params =
            "rc-lookahead=0:sync-lookahead=0:sliced-threads=1:mbtree=0:b-adapt=0:scenecut=0"
            ":aud=0:repeat-headers=1:slices=" +
            std::to_string(slices);
        if (c.qp_table_mode != AL_QP_TABLE_NONE) {
            params += ":aq-mode=1";  // QP offsets need it
        } else {
            // Without a look-ahead, libx264's lookahead only costs each picture at low
            // resolution: done on this thread, it spares a pool of lookahead threads and their
            // hand-overs. Channels with QP tables keep the pool, with which their offsets were
            // measured.
            params += ":lookahead-threads=1";
        }
        av_dict_set(&opts, "x264-params", params.c_str(), 0);
        if (c.entropy_mode == AL_MODE_CAVLC) av_dict_set(&opts, "coder", "cavlc", 0);
        // libx264 gets the constant QP as an option of FFmpeg's wrapper, while libx265 gets it
        // inside its parameter string above.
        if (const_qp) av_dict_set(&opts, "qp", std::to_string(qp).c_str(), 0);
    }
    int err;
    {
        // The scope ends right after the open, so the caller has its own name back before any
        // error is handled.
        const ThreadNameAround named(hevc_ ? "x265" : "x264");
        err = avcodec_open2(ctx_, codec, &opts);
    }
    // avcodec_open2 leaves the options it did not recognise in the dictionary; they are dropped
    // here without a message.
    av_dict_free(&opts);
    if (err < 0) {
        *reason = std::string("cannot open ") + codec->name + ": " + av_text(err);
        // Leaves the object closed after a failed open, so ctx_ is null and set_bit_rate answers
        // false.
        close();
        return false;
    }
    return true;
}

// Leaves in frame_ either a view of the source or a reference to the converted scratch picture. A
// source larger than the encoded size is cropped to its top-left corner, since only width_ by
// height_ pixels are used.
bool SoftCodec::fill_frame(const AL_TBuffer* src, std::string* reason) {
    const TFourCC fourcc = AL_PixMapBuffer_GetFourCC(src);
    const AL_TDimension dim = AL_PixMapBuffer_GetDimension(src);
    const bool nv12 = fourcc == FOURCC('N', 'V', '1', '2');
    const bool i420 = fourcc == FOURCC('I', '4', '2', '0') || fourcc == FOURCC('I', 'Y', 'U', 'V');
    if (!nv12 && !i420) {
        *reason = "the software codec takes 8-bit 4:2:0 pictures (NV12, I420) only";
        return false;
    }
    if (dim.iWidth < width_ || dim.iHeight < height_) {
        *reason = "source picture smaller than the encoded size";
        return false;
    }
    uint8_t* y = AL_PixMapBuffer_GetPlaneAddress(src, AL_PLANE_Y);
    const int pitch_y = AL_PixMapBuffer_GetPlanePitch(src, AL_PLANE_Y);
    // Also clears the pts, picture type and side data of the last picture, so encode must set them
    // after this call.
    av_frame_unref(frame_);
    const bool direct = hevc_ ? i420 : nv12;
    if (direct) {
        // The codec reads the buffer in place (it copies the picture into its own frames); the
        // buffer reference has no owner of its own, the kit buffer stays the owner.
        frame_->format = ctx_->pix_fmt;
        frame_->width = width_;
        frame_->height = height_;
        // With a buffer reference on the frame, avcodec_send_frame takes it by reference; without
        // one it would copy the pixels. The read-only flag makes FFmpeg copy before any write, so
        // the source is not modified.
        frame_->buf[0] =
            av_buffer_create(AL_Buffer_GetData(src), static_cast<int>(AL_Buffer_GetSize(src)),
                             no_free, nullptr, AV_BUFFER_FLAG_READONLY);
        frame_->data[0] = y;
        frame_->linesize[0] = pitch_y;
        if (nv12) {
            frame_->data[1] = AL_PixMapBuffer_GetPlaneAddress(src, AL_PLANE_UV);
            frame_->linesize[1] = AL_PixMapBuffer_GetPlanePitch(src, AL_PLANE_UV);
        } else {
            frame_->data[1] = AL_PixMapBuffer_GetPlaneAddress(src, AL_PLANE_U);
            frame_->data[2] = AL_PixMapBuffer_GetPlaneAddress(src, AL_PLANE_V);
            frame_->linesize[1] = AL_PixMapBuffer_GetPlanePitch(src, AL_PLANE_U);
            frame_->linesize[2] = AL_PixMapBuffer_GetPlanePitch(src, AL_PLANE_V);
        }
        return true;
    }
    // Allocated at the first picture that needs converting and kept until close, so a stream in
    // the codec's own layout never pays for it.
    if (!scratch_->data[0]) {
        scratch_->format = ctx_->pix_fmt;
        scratch_->width = width_;
        scratch_->height = height_;
        if (av_frame_get_buffer(scratch_, 32) < 0) {
            *reason = "no memory for a converted picture";
            return false;
        }
    }
    // If the codec still holds a reference to the last converted picture, this gives scratch_ a
    // fresh buffer instead of overwriting pixels in use.
    if (av_frame_make_writable(scratch_) < 0) {
        *reason = "no memory for a converted picture";
        return false;
    }
    // Copied row by row because the pitches of source and scratch picture can differ.
    for (int row = 0; row < height_; ++row)
        std::memcpy(scratch_->data[0] + row * scratch_->linesize[0], y + size_t(row) * pitch_y,
                    width_);
    // Rounded up so that odd sizes keep their last column and row: a width of 1919 has 960 chroma
    // samples.
    const int cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
    if (nv12) {  // NV12 -> I420 for libx265
        const uint8_t* uv = AL_PixMapBuffer_GetPlaneAddress(src, AL_PLANE_UV);
        const int pitch_c = AL_PixMapBuffer_GetPlanePitch(src, AL_PLANE_UV);
        for (int row = 0; row < ch; ++row) {
            const uint8_t* in = uv + size_t(row) * pitch_c;
            uint8_t* u = scratch_->data[1] + row * scratch_->linesize[1];
            uint8_t* v = scratch_->data[2] + row * scratch_->linesize[2];
            for (int x = 0; x < cw; ++x) {
                u[x] = in[2 * x];
                v[x] = in[2 * x + 1];
            }
        }
    } else {  // I420 -> NV12 for libx264
        const uint8_t* u = AL_PixMapBuffer_GetPlaneAddress(src, AL_PLANE_U);
        const uint8_t* v = AL_PixMapBuffer_GetPlaneAddress(src, AL_PLANE_V);
        const int pitch_c = AL_PixMapBuffer_GetPlanePitch(src, AL_PLANE_U);
        for (int row = 0; row < ch; ++row) {
            uint8_t* out = scratch_->data[1] + row * scratch_->linesize[1];
            for (int x = 0; x < cw; ++x) {
                out[2 * x] = u[size_t(row) * pitch_c + x];
                out[2 * x + 1] = v[size_t(row) * pitch_c + x];
            }
        }
    }
    return av_frame_ref(frame_, scratch_) == 0;
}

// Takes packets until the codec wants more input or has reached its end; both count as success,
// and one call may deliver no picture or several.
bool SoftCodec::drain(std::string* reason,
                      const std::function<void(const CodedPicture&)>& on_picture) {
    for (;;) {
        const int err = avcodec_receive_packet(ctx_, packet_);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
        if (err < 0) {
            *reason = "encoding failed: " + av_text(err);
            return false;
        }
        // The data pointer refers to packet_, which is released after the callback, so the
        // callback must copy what it wants to keep. Type P and QP -1 stand until the statistics
        // say otherwise.
        CodedPicture p{packet_->data,
                       static_cast<size_t>(packet_->size),
                       packet_->pts,
                       AL_SLICE_TYPE_P,
                       -1,
                       (packet_->flags & AV_PKT_FLAG_KEY) != 0};
        size_t stats_size = 0;
        const uint8_t* stats =
            av_packet_get_side_data(packet_, AV_PKT_DATA_QUALITY_STATS, &stats_size);
        // FFmpeg puts the quality in the first four bytes and the picture type in the fifth. The
        // quality is the QP times FF_QP2LAMBDA (118), so 3540 is QP 30.
        if (stats && stats_size >= 5) {
            int32_t quality = 0;
            std::memcpy(&quality, stats, 4);
            p.qp = quality / FF_QP2LAMBDA;
            p.slice_type = slice_type_of(stats[4]);
        } else if (p.key) {
            p.slice_type = AL_SLICE_TYPE_I;
        }
        on_picture(p);
        av_packet_unref(packet_);
    }
}

bool SoftCodec::encode(const AL_TBuffer* source, int64_t pts, bool force_idr,
                       const std::vector<QpRegion>& regions, std::string* reason,
                       const std::function<void(const CodedPicture&)>& on_picture) {
    if (!fill_frame(source, reason)) return false;
    frame_->pts = pts;
    frame_->pict_type = force_idr ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    // The regions hang on frame_ as side data, so they can only be added after fill_frame has
    // reset and refilled it.
    if (!regions.empty() && !add_regions(regions)) {
        av_frame_unref(frame_);
        *reason = "no memory for the regions of interest";
        return false;
    }
    const int err = avcodec_send_frame(ctx_, frame_);
    // The codec has its own reference or copy by now, and the frame is released on failure too.
    av_frame_unref(frame_);
    if (err < 0) {
        *reason = "encoding failed: " + av_text(err);
        return false;
    }
    // Emptying the codec after every send is what lets the next send accept a picture instead of
    // answering EAGAIN.
    return drain(reason, on_picture);
}

bool SoftCodec::flush(std::string* reason,
                      const std::function<void(const CodedPicture&)>& on_picture) {
    // A null frame starts draining for good: pictures sent later are refused until the codec is
    // opened again. A repeated flush gets AVERROR_EOF, which is let through.
    const int err = avcodec_send_frame(ctx_, nullptr);
    if (err < 0 && err != AVERROR_EOF) {
        *reason = "flushing failed: " + av_text(err);
        return false;
    }
    return drain(reason, on_picture);
}

bool SoftCodec::add_regions(const std::vector<QpRegion>& regions) {
    AVFrameSideData* sd = av_frame_new_side_data(frame_, AV_FRAME_DATA_REGIONS_OF_INTEREST,
                                                 regions.size() * sizeof(AVRegionOfInterest));
    if (!sd) return false;
    auto* roi = reinterpret_cast<AVRegionOfInterest*>(sd->data);
    for (const QpRegion& r : regions) {
        // FFmpeg steps through the array by this size, so it must be set in each element.
        roi->self_size = sizeof(AVRegionOfInterest);
        roi->top = r.top;
        roi->bottom = r.bottom;
        roi->left = r.left;
        roi->right = r.right;
        // Both wrappers scale the offset by their QP range (51 at 8 bits).
        roi->qoffset = AVRational{r.delta, kQpRange8Bit};
        ++roi;
    }
    return true;
}

bool SoftCodec::set_bit_rate(uint32_t target, uint32_t max) {
    // False tells the caller that nothing changed, either because no codec is open or because it
    // is H.265.
    if (!ctx_ || hevc_) return false;  // libx265's wrapper reads the rate only when it opens
    ctx_->bit_rate = target;
    ctx_->rc_max_rate = std::max(target, max);
    // Keeps the buffer's duration from open: at 1 s, a maximum of 2000000 bit/s gives 2000000
    // bits.
    ctx_->rc_buffer_size = static_cast<int>(ctx_->rc_max_rate * cpb_seconds_);
    return true;
}

ReconDecoder::~ReconDecoder() {
    avcodec_free_context(&ctx_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

// Feeds one coded picture in and passes the finished pictures to the callback, which may run zero
// or more times per call. False means that the decoder could not be opened or did not take the
// data.
bool ReconDecoder::decode(bool hevc, const uint8_t* data, size_t size,
                          const std::function<void(AL_TBuffer* picture)>& on_picture) {
    // The hevc argument counts only here; later calls keep the decoder that was opened first.
    if (!ctx_) {
        const AVCodec* codec = avcodec_find_decoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
        if (!codec) return false;
        ctx_ = avcodec_alloc_context3(codec);
        ctx_->flags |= AV_CODEC_FLAG_LOW_DELAY;  // a picture out for every picture in
        ctx_->thread_count = 1;
        if (avcodec_open2(ctx_, codec, nullptr) < 0) {
            // Resets ctx_ to null, so the next call tries to open again rather than using a
            // half-made decoder.
            avcodec_free_context(&ctx_);
            return false;
        }
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
    }
    // av_new_packet adds the zeroed padding that FFmpeg's decoders need behind the data, because
    // their bit readers may read past the end; the caller's buffer need not have it.
    if (av_new_packet(packet_, static_cast<int>(size)) < 0) return false;
    std::memcpy(packet_->data, data, size);
    const int sent = avcodec_send_packet(ctx_, packet_);
    av_packet_unref(packet_);
    if (sent < 0) return false;
    while (avcodec_receive_frame(ctx_, frame_) == 0) {
        const AL_TDimension dim{frame_->width, frame_->height};
        AL_TBuffer* pic = AL_PixMapBuffer_Create_And_Allocate(
            AL_GetDefaultAllocator(), nullptr, dim, FOURCC('T', '6', '0', '8'), "rec");
        // Only 8-bit 4:2:0 pictures are converted and handed over. The buffer then passes to the
        // callback, as it is not released here.
        if (pic && frame_->format == AV_PIX_FMT_YUV420P) {
            uint8_t* y = AL_PixMapBuffer_GetPlaneAddress(pic, AL_PLANE_Y);
            uint8_t* uv = AL_PixMapBuffer_GetPlaneAddress(pic, AL_PLANE_UV);
            const int pitch = AL_PixMapBuffer_GetPlanePitch(pic, AL_PLANE_Y);
            const int pitch_c = AL_PixMapBuffer_GetPlanePitch(pic, AL_PLANE_UV);
            for (int row = 0; row < dim.iHeight; ++row)
                for (int x = 0; x < dim.iWidth; ++x)
                    y[AL_TileOffset(x, row, pitch)] =
                        frame_->data[0][row * frame_->linesize[0] + x];
            for (int row = 0; row < (dim.iHeight + 1) / 2; ++row)
                for (int x = 0; x < (dim.iWidth + 1) / 2; ++x) {
                    // The decoder's separate U and V planes are interleaved as in NV12, U at even
                    // and V at odd bytes, and each byte goes to its place in the tile.
                    uv[AL_TileOffset(2 * x, row, pitch_c)] =
                        frame_->data[1][row * frame_->linesize[1] + x];
                    uv[AL_TileOffset(2 * x + 1, row, pitch_c)] =
                        frame_->data[2][row * frame_->linesize[2] + x];
                }
            on_picture(pic);
        } else {
            AL_Buffer_Destroy(pic);
        }
        av_frame_unref(frame_);
    }
    return true;
}

}  // namespace vcu

// libx265 keeps memory that its encoder open allocates after the encoder is closed (with its
// default parameters too), so the leak checker of sanitizer builds would fail every program that
// encodes H.265. It is told so here, in the file every encoding program links; our own
// allocations stay checked.
extern "C" const char* __lsan_default_suppressions() {
    // Matches the library by its module name, so it applies where libx265 is loaded as a shared
    // library.
    return "leak:libx265.so\n";
}
