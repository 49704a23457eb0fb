/*
 * Runs a codec kit encoder from end to end for tests and reads its output back. An EncoderRig
 * builds settings, allocator, scheduler, buffer pools and encoder; feed() then draws numbered
 * pictures and queues them. Results arrive in on_end(), which records them in delivered_ under its
 * mutex and either returns the stream buffer to the encoder or parks it in held_. After flush()
 * the end arrives as a callback with two null buffers, which wait_end() polls for. The free
 * functions check a finished stream with ffprobe, or decode it with libavcodec to recover the
 * drawn numbers.
 */
#include "platform/vcu/tests/support/kit_rig.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/logic_peer/picture_pattern.h"
#include "platform/vcu/app_support.h"
#include "platform/vcu/kit_convert.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"

namespace kit_testing {

KitSandbox::KitSandbox() {
    // EncoderRig passes this same path to the allocator and the scheduler, so the sandbox has to
    // be built before the rig.
    write("/dev/hwcodecIP", "");
}

AL_TEncSettings rig_settings(const RigOptions& o) {
    AL_TEncSettings s;
    AL_Settings_SetDefaults(&s);
    AL_TEncChanParam& c = s.chan;
    c.width = static_cast<uint16_t>(o.width);
    c.height = static_cast<uint16_t>(o.height);
    c.profile = o.hevc ? AL_PROFILE_HEVC_MAIN : AL_PROFILE_AVC_HIGH;
    // Levels are written as ten times their usual number: 51 is level 5.1 and 42 is level 4.2.
    c.level = o.hevc ? 51 : 42;
    c.rc.mode = o.rc_mode;
    c.rc.frame_rate = static_cast<uint16_t>(o.fps);
    c.rc.clock_ratio = static_cast<uint16_t>(o.clock_ratio);
    c.rc.target_bit_rate = o.bit_rate;
    c.rc.max_bit_rate = o.bit_rate;
    c.rc.initial_qp = 30;
    c.gop.length = static_cast<uint16_t>(o.gop);
    // The IDR interval equals the GOP length, so each GOP opens with an IDR picture: with gop =
    // 30, pictures 0, 30, 60 and so on.
    c.gop.freq_idr = static_cast<uint32_t>(o.gop);
    c.gop.num_b = static_cast<uint8_t>(o.num_b);
    c.gop.mode = o.num_b ? AL_GOP_MODE_DEFAULT_B : AL_GOP_MODE_DEFAULT;
    c.qp_table_mode = o.qp_table_mode;
    return s;
}

EncoderRig::EncoderRig(const RigOptions& o) {
    settings_ = rig_settings(o);
    // The option has to be in the settings before the encoder is created from them; on_end() then
    // drains the reconstructed pictures.
    if (o.reconstructed)
        settings_.chan.enc_options =
            static_cast<AL_EChEncOption>(settings_.chan.enc_options | AL_OPT_FORCE_REC);
    allocator_ = AL_DmaAlloc_Create("/dev/hwcodecIP");
    scheduler_ = AL_SchedulerEnc_Create(AL_GetHardwareDriver(), allocator_, "/dev/hwcodecIP");
    const AL_TDimension dim{o.width, o.height};
    const size_t stream_size =
        o.stream_buffer_size ? o.stream_buffer_size : AL_GetMaxNalSize(dim, AL_CHROMA_4_2_0, 8);
    AL_TStreamMetaData* meta = AL_StreamMetaData_Create(404);
    stream_pool_->Init(allocator_, {static_cast<uint32_t>(o.num_stream_buffers), stream_size,
                                    "stream", &meta->tMeta});
    // This metadata is only the pattern given to the pool; the rig still owns it and destroys it
    // once Init has returned.
    AL_MetaData_Destroy(&meta->tMeta);
    if (o.picture_meta) {
        AL_TPictureMetaData* pic = AL_PictureMetaData_Create();
        stream_pool_->AddMetaData(&pic->tMeta);
        AL_MetaData_Destroy(&pic->tMeta);
    }
    const TFourCC nv12 = FOURCC('N', 'V', '1', '2');
    const int pitch = AL_EncGetMinPitch(o.width, nv12);
    // Rounds the height up to a multiple of 8: 240 stays 240, while 180 becomes 187 / 8 * 8 = 184.
    const int chroma_rows = (o.height + 7) / 8 * 8;
    source_pool_->SetFormat(dim, nv12);
    // One chunk holds both planes, with the chroma directly after the luma and half as many rows.
    // At a pitch of 320 and 240 rows that is 115200 bytes, with UV at offset 76800.
    source_pool_->AddChunk(static_cast<size_t>(pitch) * chroma_rows * 3 / 2,
                           {{AL_PLANE_Y, 0, pitch}, {AL_PLANE_UV, pitch * chroma_rows, pitch}});
    source_pool_->Init(allocator_, static_cast<uint32_t>(o.num_source_buffers), "input");
    create_result_ = AL_Encoder_Create(&encoder_, scheduler_, allocator_, &settings_,
                                       {&EncoderRig::on_end, this});
    // A failed creation leaves a rig with a null encoder; create_result() tells the test why. Such
    // a rig must not be fed.
    if (!encoder_) return;
    // The encoder receives the whole stream pool up front, as it has nowhere to write before that.
    // The Unref drops only the reference that GetBuffer handed out.
    for (uint32_t i = 0; i < stream_pool_->GetNumBuf(); ++i) {
        AL_TBuffer* b = stream_pool_->GetBuffer(AL_BUF_MODE_NONBLOCK);
        AL_Encoder_PutStreamBuffer(encoder_, b);
        AL_Buffer_Unref(b);
    }
}

EncoderRig::~EncoderRig() {
    // Teardown runs from user to provider: held references first, then the encoder, the scheduler
    // that serves it, the pools, and last the allocator that owns the memory.
    for (AL_TBuffer* b : take_held())
        AL_Buffer_Unref(b);
    AL_Encoder_Destroy(encoder_);
    AL_IEncScheduler_Destroy(scheduler_);
    stream_pool_.reset();  // the pools free their buffers through the allocator
    source_pool_.reset();
    AL_Allocator_Destroy(allocator_);
}

bool EncoderRig::feed(uint32_t sequence, AL_TBuffer* qp_table) {
    // Blocks until a source buffer is free, which paces the caller: with two source buffers a
    // third feed() waits until the encoder lets one go.
    AL_TBuffer* src = source_pool_->GetBuffer(AL_BUF_MODE_BLOCK);
    if (!src) return false;
    const AL_TDimension dim = AL_PixMapBuffer_GetDimension(src);
    logic_peer::draw_pattern_nv12(AL_PixMapBuffer_GetPlaneAddress(src, AL_PLANE_Y),
                                  AL_PixMapBuffer_GetPlanePitch(src, AL_PLANE_Y),
                                  AL_PixMapBuffer_GetPlaneAddress(src, AL_PLANE_UV),
                                  AL_PixMapBuffer_GetPlanePitch(src, AL_PLANE_UV), dim.iWidth,
                                  dim.iHeight, sequence);
    const bool ok = AL_Encoder_Process(encoder_, src, qp_table);
    // Dropped whether or not the encoder took the picture, so a refused one does not keep its
    // buffer out of the pool.
    AL_Buffer_Unref(src);
    return ok;
}

bool EncoderRig::flush() {
    // A null source marks the end of the stream; nothing more should be fed after it.
    return AL_Encoder_Process(encoder_, nullptr, nullptr);
}

bool EncoderRig::wait_end(int seconds) {
    return testing_support::wait_until(
        [this] {
            std::lock_guard<std::mutex> lock(delivered_.m);
            return delivered_.end_count > 0;
        },
        std::chrono::seconds(seconds));
}

std::vector<AL_TBuffer*> EncoderRig::take_held() {
    std::lock_guard<std::mutex> lock(held_m_);
    std::vector<AL_TBuffer*> out;
    // Swapping empties held_ in one step under the lock. The caller now owns one reference per
    // buffer and must settle it with put_back() or an Unref.
    out.swap(held_);
    return out;
}

int EncoderRig::held_count() {
    std::lock_guard<std::mutex> lock(held_m_);
    return static_cast<int>(held_.size());
}

void EncoderRig::put_back(AL_TBuffer* stream) {
    // The buffer goes to the encoder while the reference taken in on_end() is still held; only
    // then is that reference dropped.
    AL_Encoder_PutStreamBuffer(encoder_, stream);
    AL_Buffer_Unref(stream);
}

void EncoderRig::on_end(void* user, AL_TBuffer* stream, const AL_TBuffer* source, int) {
    auto* rig = static_cast<EncoderRig*>(user);
    Delivered& d = rig->delivered_;
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    // Held for the rest of the callback, so a test that reads delivered_ under this mutex sees a
    // unit either whole or not at all.
    std::lock_guard<std::mutex> lock(d.m);
    d.thread_names.push_back(name);
    d.errors.push_back(AL_Encoder_GetLastError(rig->encoder_));
    if (!stream && !source) {
        ++d.end_count;
        return;
    }
    if (!stream || !source) {
        ++d.one_null;
        return;
    }
    auto* meta =
        reinterpret_cast<AL_TStreamMetaData*>(AL_Buffer_GetMetaData(stream, AL_META_TYPE_STREAM));
    const uint8_t* data = AL_Buffer_GetData(stream);
    const size_t size = AL_Buffer_GetSize(stream);
    std::vector<uint32_t> lengths;
    size_t unit = 0;
    for (int i = 0; i < meta->uNumSection; ++i) {
        const AL_TStreamSection& s = meta->pSections[i];
        // The stream buffer is used as a ring, so a section may run over its end. With a size of
        // 1000, an offset of 900 and a length of 200, it is counted as wrapped and read from bytes
        // 900 to 999, then 0 to 99.
        if (s.uOffset + s.uLength > size) ++d.wrapped;
        for (uint32_t k = 0; k < s.uLength; ++k)
            d.bytes.push_back(data[(s.uOffset + k) % size]);
        lengths.push_back(s.uLength);
        unit += s.uLength;
    }
    d.lengths.push_back(lengths);
    AL_TRecPic rec{};
    // One callback may find several reconstructed pictures ready or none. Each is released after
    // reading, so the encoder can use its buffer again.
    while (AL_Encoder_GetRecPicture(rig->encoder_, &rec)) {
        const TFourCC fourcc = AL_PixMapBuffer_GetFourCC(rec.pBuf);
        d.reconstructed_fourcc.push_back(fourcc);
        // The number reader needs a plain raster luma plane, so the picture is first converted to
        // NV12. Without a converter for its format only the FourCC is recorded, and reconstructed
        // is then shorter than reconstructed_fourcc.
        AL_TBuffer* raster = AllocateDefaultYuvIOBuffer(rec.tDim, FOURCC('N', 'V', '1', '2'));
        if (AL_FConvertPicture convert =
                AL_GetConvertFunction(fourcc, FOURCC('N', 'V', '1', '2'))) {
            convert(rec.pBuf, raster);
            d.reconstructed.push_back(logic_peer::read_sequence_number(
                AL_PixMapBuffer_GetPlaneAddress(raster, AL_PLANE_Y),
                AL_PixMapBuffer_GetPlanePitch(raster, AL_PLANE_Y), rec.tDim.iWidth,
                rec.tDim.iHeight));
        }
        AL_Buffer_Destroy(raster);
        AL_Encoder_ReleaseRecPicture(rig->encoder_, &rec);
    }
    d.unit_sizes.push_back(unit);
    // Present only when the pool was given picture metadata; with picture_meta off, slice_types
    // stays empty.
    if (auto* pic = reinterpret_cast<AL_TPictureMetaData*>(
            AL_Buffer_GetMetaData(stream, AL_META_TYPE_PICTURE)))
        d.slice_types.push_back(pic->eType);
    if (rig->hold_streams_) {
        // The extra reference keeps the buffer alive after the callback returns. held_m_ is taken
        // here while delivered_.m is held, so no code may take the two in the opposite order.
        AL_Buffer_Ref(stream);
        std::lock_guard<std::mutex> hold(rig->held_m_);
        rig->held_.push_back(stream);
    } else {
        AL_Encoder_PutStreamBuffer(rig->encoder_, stream);
    }
}

std::string write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
}

namespace {

// Gathers all of the command's standard output. A command that cannot be started gives an empty
// string, which leaves probe() with its zero defaults.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

}  // namespace

ProbeResult probe(const std::string& path, const std::string& format) {
    ProbeResult r;
    std::istringstream stream(run("ffprobe -v error -f " + format +
                                  " -select_streams v:0 -count_frames -show_entries "
                                  "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
                                  path + "'"));
    std::string line;
    if (std::getline(stream, line)) {
        char codec[32] = {};
        // The line reads like "h264,320,240,30". The width of 31 leaves room for the terminator in
        // codec.
        std::sscanf(line.c_str(), "%31[^,],%d,%d,%d", codec, &r.width, &r.height, &r.frames);
        r.codec = codec;
    }
    // The second run prints one line per frame that starts with 1 for a key frame. Blank lines are
    // skipped before counting, so index stays the frame's position.
    std::istringstream frames(run("ffprobe -v error -f " + format +
                                  " -select_streams v:0 -show_entries frame=key_frame -of "
                                  "csv=p=0 '" +
                                  path + "'"));
    int index = 0;
    while (std::getline(frames, line)) {
        if (line.empty()) continue;
        if (line[0] == '1') r.key_frames.push_back(index);
        ++index;
    }
    return r;
}

std::vector<int64_t> decode_sequence_numbers(const std::vector<uint8_t>& stream, bool hevc) {
    std::vector<int64_t> out;
    decode_pictures(stream, hevc, [&](const uint8_t* y, int pitch, int width, int height) {
        out.push_back(logic_peer::read_sequence_number(y, pitch, width, height));
    });
    return out;
}

void decode_pictures(const std::vector<uint8_t>& stream, bool hevc, const LumaFn& on_picture) {
    const AVCodec* codec = avcodec_find_decoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    AVCodecParserContext* parser = av_parser_init(codec->id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may release no picture or several, so this reads until the decoder has none left
    // to give.
    auto receive = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0)
            on_picture(frame->data[0], frame->linesize[0], frame->width, frame->height);
    };
    const uint8_t* data = stream.data();
    size_t left = stream.size();
    while (left > 0) {
        // The parser takes what it needs and sets a packet only once it has a complete unit, so
        // size is often 0. The packet data is borrowed from the parser or the input and must be
        // sent before the next parse call.
        const int used =
            av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, data, static_cast<int>(left),
                             AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        data += used;
        left -= static_cast<size_t>(used);
        if (pkt->size > 0 && avcodec_send_packet(ctx, pkt) == 0) receive();
    }
    // The parser sees the end of a unit only when the next one begins, so an empty input is needed
    // to push out the last.
    av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, nullptr, 0, AV_NOPTS_VALUE,
                     AV_NOPTS_VALUE, 0);
    if (pkt->size > 0 && avcodec_send_packet(ctx, pkt) == 0) receive();
    // A null packet starts draining; without it, pictures held back for reordering would be lost.
    avcodec_send_packet(ctx, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    av_parser_close(parser);
    avcodec_free_context(&ctx);
}

}  // namespace kit_testing
