/*
 * Runs a libavcodec decoder on one engine thread behind a push-and-callback interface. Pushed
 * bytes are copied into a short queue; the engine takes each unit, files its SEI messages under a
 * unit number, sends it to the codec and writes the pictures that come out as NV12 into display
 * buffers supplied by the caller. Callbacks run on that thread without the engine mutex held; for
 * a picture the order is resolution, end of parsing, end of decoding, display. The mutex and one
 * condition variable guard the queue, the free display buffers and the stop and flush flags.
 */
#include "platform/vcu/kit_decoder.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_open.h"
#include "platform/device_root.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"
#include "platform/vcu/codec_lines.h"
#include "platform/vcu/dec_meta.h"
#include "platform/vcu/kit_allocator.h"
#include "platform/vcu/nal_sei.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

struct DecErrorText {
    uint32_t code;
    const char* text;
};

constexpr DecErrorText kDecErrorTexts[] = {
    {0, "Success"},
    {1, "Decoder had to conceal some errors in the stream"},
    {15, "Some slices were concealed: they were corrupted or missing"},
    {16, "Some headers were corrupted or missing, the picture was concealed"},
    {17,
     "One or more P or B slices have been detected in Intra only profile, decoder skipped them"},
    {128, "Failure"},
    {129, "Memory shortage detected (DMA, embedded memory or virtual memory)"},
    {135, "Memory shortage detected (DMA, embedded memory or virtual memory)"},
    {140, "The software codec is not available"},
};

std::atomic<uint32_t> g_test_frame_error{0};
std::atomic<uint32_t> g_test_error{0};

// Rounds up to a multiple of step, for values of 0 or more: 1080 becomes 1088 for step 16 and
// stays 1080 for step 8.
int align_up(int value, int step) {
    return (value + step - 1) / step * step;
}

// Stream buffers whose picture has not come out yet; the oldest go beyond this many (units that
// make no picture).
constexpr size_t kMaxPendingUnits = 64;
// Pushed units not yet decoded: a push waits while this many wait, as the hardware takes no more
// input while its buffers are full, so a decoder that falls behind holds back its feeder (whose
// queue then catches up) instead of piling up latency here.
constexpr size_t kMaxQueuedUnits = 4;

// A picture's HDR record: the colour description of the stream and the HDR messages in force for
// the unit it came from.
void fill_hdr(const AVFrame* picture, const AL_THDRSEIs& blocks, AL_THDRMetaData* hdr) {
    hdr->eColourDescription = picture->color_primaries;
    hdr->eTransferCharacteristics = picture->color_trc;
    hdr->eColourMatrixCoeffs = picture->colorspace;
    hdr->tHDRSEIs = blocks;
}

}  // namespace

const char* AL_Decoder_ErrorToString(uint32_t code) {
    for (const DecErrorText& entry : kDecErrorTexts)
        if (entry.code == code) return entry.text;
    return "Unknown error";
}

// ---- scheduler ----

struct AL_TIDecScheduler {
    std::string path;
};

AL_TIDecScheduler* AL_SchedulerMcu_Create(AL_TAllocator* allocator, const char* device_file) {
    (void)allocator;
    if (!device_file || host::root_is_host()) return nullptr;
    struct stat st {};
    if (host::device_stat(host::device_path(device_file), &st, true) != 0) return nullptr;
    return new AL_TIDecScheduler{device_file};
}

void AL_IDecScheduler_Destroy(AL_TIDecScheduler* scheduler) {
    delete scheduler;
}

void AL_IDecScheduler_GetResources(AL_TIDecScheduler* scheduler, int* power, int* memory) {
    // One software engine per device file: the same figures for each.
    (void)scheduler;
    *power = 1000;
    *memory = 1000;
}

// ---- engine ----

struct AL_TDecoderEngine {
    AL_TDecSettings settings{};
    AL_TDecCallBacks cb{};
    AL_TDecOutputSettings output{};

    AVCodecContext* ctx = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* sws = nullptr;

    std::mutex mutex;
    std::condition_variable cv;
    struct Item {
        std::vector<uint8_t> bytes;
        bool flush = false;
    };
    std::deque<Item> queue;
    // Each entry holds one reference, taken in AL_Decoder_PutDisplayPicture and dropped after
    // delivery or at destruction.
    std::deque<AL_TBuffer*> free_display;
    bool stopping = false;
    bool flushing = false;  // a flush is queued or running: pushes are refused
    std::thread thread;

    std::atomic<uint32_t> last_error{0};
    // Stays in force for each picture until changed, unlike forced_error, which is spent on the
    // first one.
    std::atomic<uint32_t> forced_frame_error{0};
    std::atomic<uint32_t> forced_error{0};
    std::mutex frame_errors_mutex;
    // One entry per display buffer, holding the result of the last picture written into it.
    std::vector<std::pair<AL_TBuffer*, uint32_t>> frame_errors;

    // Stream buffers of the pushed units (engine thread only), by unit number; the number travels
    // through the codec as the packet's time stamp, so each picture finds the unit it came from.
    struct PendingUnit {
        AL_TBuffer* stream = nullptr;
        AL_THDRSEIs hdr{};  // the HDR messages in force once this unit is parsed
    };
    std::map<int64_t, PendingUnit> pending_units;
    AL_THDRSEIs hdr_in_force{};  // a coded video sequence's HDR messages hold until replaced
    int64_t unit_number = 0;

    // The size last reported; a flush leaves it and the crop alone, so a following stream with the
    // same values causes no new report.
    AL_TDimension reported{0, 0};
    AL_TCropInfo reported_crop{};
    bool resolution_failed = false;
    int parsing_id = 0;

    void run();
    void decode(const uint8_t* data, size_t size);
    void drain_frames();
    void deliver(const AVFrame* picture);
    bool report_resolution(const AVFrame* picture);
    AL_TBuffer* take_display_buffer();
    bool write_nv12(const AVFrame* picture, AL_TBuffer* buffer);
    void raise_error(uint32_t code);
    void set_frame_error(AL_TBuffer* buffer, uint32_t code);
    int64_t keep_unit(const uint8_t* data, size_t size);
    PendingUnit take_unit(int64_t number);
    void report_parsed(AL_TBuffer* stream, AL_TBuffer* buffer);
    void release_units();
};

// Files the unit under the next number and returns that number for use as the packet's time stamp.
// If no stream buffer can be made, the packet goes without a stamp and take_unit later finds
// nothing.
int64_t AL_TDecoderEngine::keep_unit(const uint8_t* data, size_t size) {
    AL_TBuffer* stream = AL_Buffer_Create(AL_GetDefaultAllocator(), nullptr);
    if (!stream) return AV_NOPTS_VALUE;
    AL_TSeiMetaData* sei = AL_SeiMetaData_FromUnit(
        data, size, settings.eCodec == AL_CODEC_HEVC, [this](const SeiMessage& message) {
            // Runs before the snapshot below, so a unit's own HDR messages already count for its
            // picture. Suffix messages reach the callback but leave the HDR state alone.
            if (message.prefix)
                AL_HDRSEIs_Read(static_cast<uint32_t>(message.payload_type), message.payload,
                                static_cast<uint32_t>(message.payload_size), &hdr_in_force);
            if (cb.parsedSeiCB.func)
                cb.parsedSeiCB.func(
                    message.prefix, message.payload_type, const_cast<uint8_t*>(message.payload),
                    static_cast<int>(message.payload_size), cb.parsedSeiCB.userParam);
        });
    if (sei) AL_Buffer_AddMetaData(stream, &sei->tMeta);
    const int64_t number = ++unit_number;
    // The copy matters when pictures come out late: if unit 3 changes the HDR messages while the
    // picture of unit 2 is still inside the codec, that picture keeps the state of unit 2.
    pending_units[number] = PendingUnit{stream, hdr_in_force};
    // The map is ordered by number, so its first entry is the oldest; with 65 units pending, the
    // lowest number goes.
    while (pending_units.size() > kMaxPendingUnits) {
        AL_Buffer_Destroy(pending_units.begin()->second.stream);
        pending_units.erase(pending_units.begin());
    }
    return number;
}

// Hands the unit and the ownership of its stream buffer to the caller. An unknown number, for
// instance that of a unit already dropped or taken, gives no stream and the HDR messages now in
// force.
AL_TDecoderEngine::PendingUnit AL_TDecoderEngine::take_unit(int64_t number) {
    auto found = pending_units.find(number);
    if (found == pending_units.end()) return PendingUnit{nullptr, hdr_in_force};
    PendingUnit unit = found->second;
    pending_units.erase(found);
    return unit;
}

void AL_TDecoderEngine::release_units() {
    for (auto& unit : pending_units)
        AL_Buffer_Destroy(unit.second.stream);
    pending_units.clear();
    hdr_in_force = AL_THDRSEIs{};
}

// The end of parsing of a picture: the picture carries, for the callback's time, the stream
// buffer it was parsed from with that unit's SEI messages, which the callback may take.
void AL_TDecoderEngine::report_parsed(AL_TBuffer* stream, AL_TBuffer* buffer) {
    if (!stream) return;
    if (cb.endParsingCB.func) {
        // A buffer takes one record per type, so an earlier handle record has to go or the new one
        // would be refused.
        if (AL_TMetaData* old = AL_Buffer_GetMetaData(buffer, AL_META_TYPE_HANDLE)) {
            AL_Buffer_RemoveMetaData(buffer, old);
            AL_MetaData_Destroy(old);
        }
        AL_THandleMetaData* handles = AL_HandleMetaData_Create(1);
        AL_HandleMetaData_AddHandle(handles, AL_DEC_HANDLE_STATE_PROCESSING, stream);
        AL_Buffer_AddMetaData(buffer, &handles->tMeta);
        cb.endParsingCB.func(buffer, cb.endParsingCB.userParam, 0);
        // Detached before it is destroyed; otherwise the display buffer would keep a pointer to a
        // dead record.
        AL_Buffer_RemoveMetaData(buffer, &handles->tMeta);
        AL_MetaData_Destroy(&handles->tMeta);
    }
    AL_Buffer_Destroy(stream);
}

// The callback runs on the calling thread; callers must not hold the mutex, since the callback may
// call back into the decoder.
void AL_TDecoderEngine::raise_error(uint32_t code) {
    last_error = code;
    if (cb.errorCB.func) cb.errorCB.func(code, cb.errorCB.userParam);
}

void AL_TDecoderEngine::set_frame_error(AL_TBuffer* buffer, uint32_t code) {
    std::lock_guard<std::mutex> lock(frame_errors_mutex);
    for (auto& entry : frame_errors) {
        if (entry.first == buffer) {
            entry.second = code;
            return;
        }
    }
    frame_errors.emplace_back(buffer, code);
}

void AL_TDecoderEngine::run() {
    pthread_setname_np(pthread_self(), "kit-decode");
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping) return;
            item = std::move(queue.front());
            queue.pop_front();
        }
        cv.notify_all();  // room for a waiting push
        if (!item.flush) {
            decode(item.bytes.data(), item.bytes.size());
            continue;
        }
        // The order matters: the null packet brings out the pictures the codec still holds, the
        // reset then lets it accept packets again, and only after that are the units dropped, as
        // those last pictures still look theirs up.
        decode(nullptr, 0);
        avcodec_flush_buffers(ctx);
        release_units();
        {
            // Open for the next stream before the end mark, so its receiver may push at once.
            std::lock_guard<std::mutex> lock(mutex);
            flushing = false;
        }
        if (cb.displayCB.func) cb.displayCB.func(nullptr, nullptr, cb.displayCB.userParam);
    }
}

// Sends one unit, or the end of the stream when data is null, then collects what became ready.
// Draining after each send keeps the codec's output from blocking the next packet.
void AL_TDecoderEngine::decode(const uint8_t* data, size_t size) {
    if (data) {
        packet->pts = keep_unit(data, size);
        packet->data = const_cast<uint8_t*>(data);
        packet->size = static_cast<int>(size);
        const int sent = avcodec_send_packet(ctx, packet);
        // The packet only borrowed the item's bytes, which are gone once run() moves on.
        packet->data = nullptr;
        packet->size = 0;
        if (sent < 0 && sent != AVERROR(EAGAIN)) raise_error(AL_WARN_CONCEAL_DETECT);
    } else {
        avcodec_send_packet(ctx, nullptr);
    }
    drain_frames();
}

void AL_TDecoderEngine::drain_frames() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) return;
        }
        const int got = avcodec_receive_frame(ctx, frame);
        if (got < 0) return;
        deliver(frame);
        av_frame_unref(frame);
    }
}

// Tells the caller about the size once per change, and answers whether pictures of this size may
// be delivered. A size the caller refused stays refused, without asking again, until the size or
// crop changes.
bool AL_TDecoderEngine::report_resolution(const AVFrame* picture) {
    const bool hevc = settings.eCodec == AL_CODEC_HEVC;
    const int step = hevc ? 8 : 16;
    // The codec gives the visible size; the coded one is rebuilt by rounding. For 1920x1080, H.264
    // reports 1920x1088 with a bottom crop of 8, HEVC 1920x1080 with none.
    AL_TDimension coded{align_up(picture->width, step), align_up(picture->height, step)};
    AL_TCropInfo crop{};
    crop.uCropOffsetRight = static_cast<uint32_t>(coded.iWidth - picture->width);
    crop.uCropOffsetBottom = static_cast<uint32_t>(coded.iHeight - picture->height);
    crop.bCropping = crop.uCropOffsetRight != 0 || crop.uCropOffsetBottom != 0;
    if (coded.iWidth == reported.iWidth && coded.iHeight == reported.iHeight &&
        crop.uCropOffsetRight == reported_crop.uCropOffsetRight &&
        crop.uCropOffsetBottom == reported_crop.uCropOffsetBottom)
        return !resolution_failed;

    AL_TStreamSettings stream{};
    stream.tDim = coded;
    stream.eChroma = AL_CHROMA_4_2_0;
    stream.iBitDepth = 8;
    stream.iLevel = ctx->level > 0 ? ctx->level : -1;
    // The mask drops libavcodec's H.264 flag bits above the low byte, so constrained baseline, 66
    // plus 512, is reported as 66; an unknown profile is negative and becomes 0.
    stream.eProfile = hevc ? (0x01000000u | static_cast<uint32_t>(std::max(ctx->profile, 0)))
                           : static_cast<uint32_t>(std::max(ctx->profile, 0) & 0xFF);
    stream.eSequenceMode = picture->interlaced_frame ? AL_SM_INTERLACED : AL_SM_PROGRESSIVE;
    // Reference frames, pictures held for reordering and one more: 4 and 2 give 7.
    const int needed = std::max(2, ctx->refs + ctx->has_b_frames + 1);
    reported = coded;
    reported_crop = crop;
    const uint32_t result =
        cb.resolutionFoundCB.func
            ? cb.resolutionFoundCB.func(needed, &stream, &crop, cb.resolutionFoundCB.userParam)
            : 0;
    resolution_failed = result != 0;
    if (resolution_failed) raise_error(result);
    return !resolution_failed;
}

// Waits until the caller hands a buffer over. This slows the engine to the caller's pace: decoding
// halts here, the queue fills and pushes wait in turn. Null means the decoder is stopping.
AL_TBuffer* AL_TDecoderEngine::take_display_buffer() {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [this] { return stopping || !free_display.empty(); });
    if (stopping) return nullptr;
    AL_TBuffer* buffer = free_display.front();
    free_display.pop_front();
    return buffer;
}

bool AL_TDecoderEngine::write_nv12(const AVFrame* picture, AL_TBuffer* buffer) {
    const AL_TDimension dim = AL_PixMapBuffer_GetDimension(buffer);
    uint8_t* y = AL_PixMapBuffer_GetPlaneAddress(buffer, AL_PLANE_Y);
    uint8_t* uv = AL_PixMapBuffer_GetPlaneAddress(buffer, AL_PLANE_UV);
    const int pitch_y = AL_PixMapBuffer_GetPlanePitch(buffer, AL_PLANE_Y);
    const int pitch_uv = AL_PixMapBuffer_GetPlanePitch(buffer, AL_PLANE_UV);
    const int w = picture->width;
    const int h = picture->height;
    if (!y || !uv || dim.iWidth < w || dim.iHeight < h || pitch_y < w || pitch_uv < w) return false;
    const auto format = static_cast<AVPixelFormat>(picture->format);
    // Planar 8-bit 4:2:0 needs no scaler: luma is copied by rows, because the pitches may differ,
    // and U and V are interleaved. The J variant has the same layout and keeps its full-range
    // values.
    if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
        for (int row = 0; row < h; ++row)
            std::memcpy(y + row * pitch_y, picture->data[0] + row * picture->linesize[0], w);
        for (int row = 0; row < (h + 1) / 2; ++row) {
            const uint8_t* u = picture->data[1] + row * picture->linesize[1];
            const uint8_t* v = picture->data[2] + row * picture->linesize[2];
            uint8_t* out = uv + row * pitch_uv;
            for (int col = 0; col < (w + 1) / 2; ++col) {
                out[2 * col] = u[col];
                out[2 * col + 1] = v[col];
            }
        }
        return true;
    }
    // Other formats go through swscale at the same size; the cached context is reused as long as
    // size and format stay the same.
    sws = sws_getCachedContext(sws, w, h, format, w, h, AV_PIX_FMT_NV12, SWS_BICUBIC, nullptr,
                               nullptr, nullptr);
    if (!sws) return false;
    uint8_t* planes[4] = {y, uv, nullptr, nullptr};
    int pitches[4] = {pitch_y, pitch_uv, 0, 0};
    sws_scale(sws, picture->data, picture->linesize, 0, h, planes, pitches);
    return true;
}

// Carries one decoded picture to the caller. The resolution callback may be what supplies display
// buffers, so it comes before the wait for one; error codes and HDR data are in place before the
// callbacks that may read them.
void AL_TDecoderEngine::deliver(const AVFrame* picture) {
    if (!report_resolution(picture)) return;
    AL_TBuffer* buffer = take_display_buffer();
    if (!buffer) return;
    if (!write_nv12(picture, buffer)) {
        raise_error(AL_ERR_DEC_NO_MEMORY);
        std::lock_guard<std::mutex> lock(mutex);
        // Goes back with its reference, and to the front so it is the next one used; the picture
        // itself is dropped.
        free_display.push_front(buffer);
        return;
    }
    uint32_t frame_error = forced_frame_error.load();
    if (frame_error == 0 &&
        (picture->decode_error_flags || (picture->flags & AV_FRAME_FLAG_CORRUPT)))
        frame_error = AL_WARN_CONCEAL_DETECT;
    set_frame_error(buffer, frame_error);
    if (frame_error != 0) last_error = frame_error;
    // The exchange clears the code, so it is raised for one picture only.
    const uint32_t forced = forced_error.exchange(0);
    if (forced != 0) raise_error(forced);

    AL_TInfoDecode info{};
    info.tDim = reported;
    info.tCrop = reported_crop;
    info.eChromaMode = AL_CHROMA_4_2_0;
    info.uBitDepthY = 8;
    info.uBitDepthC = 8;
    info.eFbStorageMode = AL_FB_RASTER;
    info.eOutputID = 1;
    info.ePicStruct = picture->pict_type == AV_PICTURE_TYPE_I   ? AL_SLICE_TYPE_I
                      : picture->pict_type == AV_PICTURE_TYPE_B ? AL_SLICE_TYPE_B
                                                                : AL_SLICE_TYPE_P;
    // The time stamp is the unit number given by keep_unit, so reordered B pictures still find
    // their own unit.
    const PendingUnit unit = take_unit(picture->pts);
    // Written only if the buffer already carries an HDR record; none is created here.
    if (AL_TMetaData* hdr = AL_Buffer_GetMetaData(buffer, AL_META_TYPE_HDR))
        fill_hdr(picture, unit.hdr, reinterpret_cast<AL_THDRMetaData*>(hdr));
    report_parsed(unit.stream, buffer);
    if (cb.endDecodingCB.func) cb.endDecodingCB.func(buffer, cb.endDecodingCB.userParam);
    if (cb.displayCB.func) cb.displayCB.func(buffer, &info, cb.displayCB.userParam);
    // Drops the reference from AL_Decoder_PutDisplayPicture; a display callback that keeps the
    // picture must have taken its own.
    AL_Buffer_Unref(buffer);
}

uint32_t AL_Decoder_Create(AL_HDecoder* decoder, AL_TIDecScheduler* scheduler,
                           AL_TAllocator* allocator, const AL_TDecSettings* settings,
                           const AL_TDecCallBacks* callbacks) {
    (void)allocator;
    *decoder = nullptr;
    if (!scheduler || !settings || !callbacks) return AL_ERROR;
    const AVCodecID id = settings->eCodec == AL_CODEC_HEVC ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) return 140;
    auto* engine = new AL_TDecoderEngine();
    engine->settings = *settings;
    engine->cb = *callbacks;
    engine->forced_frame_error = g_test_frame_error.load();
    engine->forced_error = g_test_error.load();
    AL_DecOutputSettings_SetDefaults(&engine->output);
    engine->ctx = avcodec_alloc_context3(codec);
    engine->packet = av_packet_alloc();
    engine->frame = av_frame_alloc();
    // The destroy call copes with a half-built engine: the thread is not joinable yet and the
    // libav free functions accept null.
    if (!engine->ctx || !engine->packet || !engine->frame) {
        AL_Decoder_Destroy(engine);
        return AL_ERR_NO_MEMORY;
    }
    // One thread, as frame threading would hold back extra pictures and add delay.
    engine->ctx->thread_count = 1;
    vcu::codec_lines_install();  // a broken stream's messages repeat for every picture
    if (avcodec_open2(engine->ctx, codec, nullptr) < 0) {
        AL_Decoder_Destroy(engine);
        return 140;
    }
    // Started once the codec is open, since run() uses it; the queue is still empty, so the new
    // thread just waits.
    engine->thread = host::thread_start([engine] { engine->run(); });
    if (!engine->thread.joinable()) {
        AL_Decoder_Destroy(engine);
        return AL_ERR_NO_MEMORY;
    }
    *decoder = engine;
    return AL_SUCCESS;
}

// Stops the engine and waits for its thread, so it must not be called from one of the callbacks.
// The flag is set under the mutex so that a waiter cannot miss it between its test and its sleep.
// Units still queued are not decoded.
void AL_Decoder_Destroy(AL_HDecoder decoder) {
    if (!decoder) return;
    {
        std::lock_guard<std::mutex> lock(decoder->mutex);
        decoder->stopping = true;
    }
    decoder->cv.notify_all();
    if (decoder->thread.joinable()) decoder->thread.join();
    for (AL_TBuffer* buffer : decoder->free_display)
        AL_Buffer_Unref(buffer);
    decoder->release_units();
    sws_freeContext(decoder->sws);
    av_frame_free(&decoder->frame);
    av_packet_free(&decoder->packet);
    avcodec_free_context(&decoder->ctx);
    delete decoder;
}

void AL_Decoder_SetParam(AL_HDecoder, const char*, int, int, bool) {}

bool AL_Decoder_PreallocateBuffers(AL_HDecoder decoder) {
    // The engine makes its reference pictures itself; the display buffers come at the first
    // resolution report. Only a preallocation the engine cannot decode is refused.
    const AL_TStreamSettings& stream = decoder->settings.tStream;
    if (stream.iBitDepth > 8 || stream.eChroma > AL_CHROMA_4_2_0) {
        decoder->last_error = AL_ERR_DEC_NO_MEMORY;
        return false;
    }
    return true;
}

// Refuses a custom format deeper than 8 bits or not raster, and then leaves the earlier settings
// in place.
bool AL_Decoder_ConfigureOutputSettings(AL_HDecoder decoder, const AL_TDecOutputSettings* out) {
    if (out->bCustomFormat &&
        (out->tPicFormat.uBitDepth > 8 || out->tPicFormat.eStorageMode != AL_FB_RASTER))
        return false;
    decoder->output = *out;
    return true;
}

// Copies the bytes, so the caller may reuse its buffer as soon as this returns. Waits while four
// units are queued; a flush or a stop ends the wait with false. Room is made by the engine thread,
// so a callback that pushes into a full queue would wait for itself.
bool AL_Decoder_PushStreamBuffer(AL_HDecoder decoder, AL_TBuffer* buffer, size_t size,
                                 uint8_t flags) {
    (void)flags;
    if (!buffer || size > AL_Buffer_GetSize(buffer)) return false;
    AL_TDecoderEngine::Item item;
    item.bytes.assign(AL_Buffer_GetData(buffer), AL_Buffer_GetData(buffer) + size);
    {
        std::unique_lock<std::mutex> lock(decoder->mutex);
        decoder->cv.wait(lock, [decoder] {
            return decoder->stopping || decoder->flushing ||
                   decoder->queue.size() < kMaxQueuedUnits;
        });
        if (decoder->stopping || decoder->flushing) return false;
        decoder->queue.push_back(std::move(item));
    }
    decoder->cv.notify_all();
    return true;
}

// Returns without waiting; the end shows as the null picture in the display callback. The flush
// mark ignores the queue limit, and units pushed earlier are decoded first. A second flush before
// the first is done has no effect.
void AL_Decoder_Flush(AL_HDecoder decoder) {
    {
        std::lock_guard<std::mutex> lock(decoder->mutex);
        if (decoder->stopping || decoder->flushing) return;
        decoder->flushing = true;
        AL_TDecoderEngine::Item item;
        item.flush = true;
        decoder->queue.push_back(std::move(item));
    }
    decoder->cv.notify_all();
}

bool AL_Decoder_PutDisplayPicture(AL_HDecoder decoder, AL_TBuffer* buffer) {
    if (!buffer) return false;
    {
        std::lock_guard<std::mutex> lock(decoder->mutex);
        if (decoder->stopping) return false;
        // The same buffer twice in the list could receive a second picture over the first.
        if (std::find(decoder->free_display.begin(), decoder->free_display.end(), buffer) !=
            decoder->free_display.end())
            return false;
        AL_Buffer_Ref(buffer);
        decoder->free_display.push_back(buffer);
    }
    decoder->cv.notify_all();
    return true;
}

uint32_t AL_Decoder_GetLastError(AL_HDecoder decoder) {
    return decoder->last_error;
}

// The result of the last picture written to this buffer; 0 also for a buffer never delivered.
uint32_t AL_Decoder_GetFrameError(AL_HDecoder decoder, AL_TBuffer* buffer) {
    std::lock_guard<std::mutex> lock(decoder->frame_errors_mutex);
    for (const auto& entry : decoder->frame_errors)
        if (entry.first == buffer) return entry.second;
    return 0;
}

int AL_Decoder_GetMaxBD(AL_HDecoder) {
    return 8;
}

void AL_Decoder_ForceFrameError(AL_HDecoder decoder, uint32_t code) {
    decoder->forced_frame_error = code;
}

void AL_Decoder_ForceError(AL_HDecoder decoder, uint32_t code) {
    decoder->forced_error = code;
}

namespace {
std::atomic<bool> g_lib_init_fails{false};
}  // namespace

// Both codecs must be present in libavcodec, even if the caller needs one.
uint32_t AL_Lib_Decoder_Init(AL_ELibDecoderArch arch) {
    if (g_lib_init_fails || arch != AL_LIB_DECODER_ARCH_HOST) return AL_ERROR;
    const bool decoders = avcodec_find_decoder(AV_CODEC_ID_H264) != nullptr &&
                          avcodec_find_decoder(AV_CODEC_ID_HEVC) != nullptr;
    return decoders ? AL_SUCCESS : AL_ERROR;
}

void AL_Lib_Decoder_DeInit() {}

void AL_Lib_Decoder_SetTestFailure(bool fail) {
    g_lib_init_fails = fail;
}

// Applies to decoders created afterwards; those already open keep the codes they copied.
void AL_Decoder_SetTestCodes(uint32_t frame_error, uint32_t error) {
    g_test_frame_error = frame_error;
    g_test_error = error;
}
