#include "platform/vcu/kit_encoder.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/host_paths.h"
#include "platform/vcu/access_unit.h"
#include "platform/vcu/encode_pace.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_rtos.h"
#include "platform/vcu/soft_codec.h"

// ---- settings, hooks, library ----

std::string AL_SoftCodec_Preset() {
    const char* v = std::getenv("PEMO_VCU_PRESET");
    return v && *v ? v : "superfast";
}

int AL_SoftCodec_Threads() {
    const char* v = std::getenv("PEMO_VCU_THREADS");
    const int n = v ? std::atoi(v) : 0;
    return n >= 1 && n <= 64 ? n : 4;
}

AL_TEncoderTestHooks& AL_Encoder_TestHooks() {
    static AL_TEncoderTestHooks hooks;
    return hooks;
}

AL_ERR AL_Lib_Encoder_Init(AL_ELibEncoderArch) {
    return AL_Encoder_TestHooks().fail_lib_init ? AL_ERROR : AL_SUCCESS;
}

void AL_Lib_Encoder_DeInit() {}

struct AL_TDriver {
    const char* name;
};

AL_TDriver* AL_GetHardwareDriver() {
    static AL_TDriver driver{"software codec"};
    return &driver;
}

// ---- scheduler: the status thread ----

namespace {

struct Delivery {
    AL_TEncoder* encoder;
    AL_TBuffer* stream;  // the encoder's reference, dropped after the callback
    AL_TBuffer* source;  // likewise
};

}  // namespace

struct AL_TIEncScheduler {
    AL_TAllocator* allocator = nullptr;
    std::mutex m;
    std::condition_variable cv;
    std::deque<Delivery> queue;
    bool stopping = false;
    std::thread thread;

    void post(const Delivery& d) {
        std::lock_guard<std::mutex> lock(m);
        queue.push_back(d);
        cv.notify_all();
    }
    void run();
    // Waits until nothing of `encoder` is queued or being delivered.
    void wait_idle(AL_TEncoder* encoder);
    AL_TEncoder* delivering = nullptr;
};

struct AL_TEncoder {
    AL_TIEncScheduler* scheduler = nullptr;
    AL_TAllocator* allocator = nullptr;
    AL_TEncSettings settings{};
    AL_CB_EndEncoding callback{};
    bool hevc = false;

    std::mutex m;
    std::condition_variable cv;
    // Commands given before a picture is handed over apply to that picture.
    struct Job {
        AL_TBuffer* source;  // null: flush
        AL_TDimension dim;
        bool force_idr;
    };
    std::deque<Job> jobs;
    std::deque<AL_TBuffer*> free_streams;
    bool stopping = false;
    bool flushed = false;              // a null picture was given
    Job held{nullptr, {0, 0}, false};  // the one-picture pipeline
    AL_TDimension input_dim{0, 0};
    bool force_idr = false;
    bool rate_changed = false;
    uint32_t target_rate = 0, max_rate = 0;
    std::vector<std::string> command_log;
    bool has_hdr = false;
    AL_THDRSEIs hdr{};
    std::atomic<uint32_t> last_error{AL_SUCCESS};

    std::thread worker;
    // Worker-only state.
    vcu::SoftCodec codec;
    vcu::ParamSetCache param_sets;
    EncodePace pace{AL_SoftCodec_MaxRate()};   // the slow-encoder setting
    std::map<int64_t, AL_TBuffer*> in_flight;  // pts -> source
    int64_t next_pts = 0;
    uint64_t write_offset = 0;
    vcu::ReconDecoder recon;
    std::deque<AL_TRecPic> recon_pictures;  // guarded by m

    void work();
    void add_hdr_seis(vcu::AccessUnit& au);
    bool encode_source(const Job& job);
    void finish_stream();
    void deliver_picture(const vcu::CodedPicture& p);
    AL_TBuffer* take_stream_buffer();
    void fail(uint32_t code, const std::string& reason);
    void log(const std::string& entry) {
        std::lock_guard<std::mutex> lock(m);
        command_log.push_back(entry);
    }
};

void AL_TIEncScheduler::run() {
    for (;;) {
        Delivery d{};
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return;
            d = queue.front();
            queue.pop_front();
            delivering = d.encoder;
        }
        // Not caught: a throwing callback ends the process, as it would in C.
        d.encoder->callback.func(d.encoder->callback.userParam, d.stream, d.source, 0);
        AL_Buffer_Unref(d.stream);
        AL_Buffer_Unref(d.source);
        {
            std::lock_guard<std::mutex> lock(m);
            delivering = nullptr;
            cv.notify_all();
        }
    }
}

void AL_TIEncScheduler::wait_idle(AL_TEncoder* encoder) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] {
        if (delivering == encoder) return false;
        for (const Delivery& d : queue)
            if (d.encoder == encoder) return false;
        return true;
    });
}

AL_TIEncScheduler* AL_SchedulerEnc_Create(AL_TDriver* driver, AL_TAllocator* allocator,
                                          const char* device_file) {
    struct stat st {};
    if (!driver || !device_file || host::on_device() ||
        stat(host::device_path(device_file).c_str(), &st) != 0)
        return nullptr;
    auto* s = new AL_TIEncScheduler;
    s->allocator = allocator;
    s->thread = std::thread([s] { s->run(); });
    pthread_setname_np(s->thread.native_handle(), "enc-status-it");
    return s;
}

void AL_IEncScheduler_Destroy(AL_TIEncScheduler* s) {
    if (!s) return;
    {
        std::lock_guard<std::mutex> lock(s->m);
        s->stopping = true;
        s->cv.notify_all();
    }
    s->thread.join();
    for (const Delivery& d : s->queue) {
        AL_Buffer_Unref(d.stream);
        AL_Buffer_Unref(d.source);
    }
    delete s;
}

// ---- the encoder's worker ----

void AL_TEncoder::fail(uint32_t code, const std::string& reason) {
    last_error = code;
    LogError("software codec: %s\n", reason.c_str());
}

AL_TBuffer* AL_TEncoder::take_stream_buffer() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [this] { return stopping || !free_streams.empty(); });
    if (free_streams.empty()) return nullptr;
    AL_TBuffer* b = free_streams.front();
    free_streams.pop_front();
    return b;
}

void AL_TEncoder::deliver_picture(const vcu::CodedPicture& p) {
    AL_TBuffer* source = nullptr;
    auto it = in_flight.find(p.pts);
    if (it != in_flight.end()) {
        source = it->second;
        in_flight.erase(it);
    }
    AL_TBuffer* stream = take_stream_buffer();
    if (!stream) {  // the encoder is going away
        AL_Buffer_Unref(source);
        return;
    }
    auto* meta =
        reinterpret_cast<AL_TStreamMetaData*>(AL_Buffer_GetMetaData(stream, AL_META_TYPE_STREAM));
    vcu::AccessUnit au = vcu::build_access_unit(hevc, p.data, p.size, p.slice_type, param_sets);
    if (au.idr) add_hdr_seis(au);
    const size_t size = AL_Buffer_GetSize(stream);
    if (!meta) {
        fail(AL_ERR_REQUEST_MALFORMED, "stream buffer without stream meta-data");
    } else if (size == 0 ||
               !vcu::write_access_unit(au, AL_Buffer_GetData(stream), size,
                                       static_cast<uint32_t>(write_offset % size), meta)) {
        // Never written past the end: the unit is lost and the stream reports the overflow.
        fail(AL_ERR_STREAM_OVERFLOW, "access unit of " + std::to_string(au.bytes.size()) +
                                         " bytes does not fit a stream buffer of " +
                                         std::to_string(size));
    } else {
        write_offset = (write_offset % size + au.bytes.size()) % size;
    }
    if (settings.chan.enc_options & AL_OPT_FORCE_REC) {
        // Ready before the callback, which takes the reconstructed pictures out.
        recon.decode(hevc, au.bytes.data(), au.bytes.size(), [this](AL_TBuffer* pic) {
            std::lock_guard<std::mutex> lock(m);
            recon_pictures.push_back({pic, AL_PixMapBuffer_GetDimension(pic)});
        });
    }
    if (auto* pic = reinterpret_cast<AL_TPictureMetaData*>(
            AL_Buffer_GetMetaData(stream, AL_META_TYPE_PICTURE))) {
        pic->eType = static_cast<AL_ESliceType>(p.slice_type);
        pic->bSkipped = false;
    }
    if (auto* rc = reinterpret_cast<AL_TRateCtrlMetaData*>(
            AL_Buffer_GetMetaData(stream, AL_META_TYPE_RATECTRL))) {
        rc->uModeFlags = 1;
        rc->uNumBytes = static_cast<uint32_t>(au.bytes.size());
        rc->iMinQP = static_cast<int16_t>(p.qp);
        rc->iMaxQP = static_cast<int16_t>(p.qp);
        rc->uNumSkip = 0;
        rc->uNumIntra = 0;
    }
    scheduler->post({this, stream, source});
}

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out, static_cast<uint16_t>(v));
}

constexpr int kSeiMasteringDisplay = 137;
constexpr int kSeiContentLightLevel = 144;

}  // namespace

void AL_TEncoder::add_hdr_seis(vcu::AccessUnit& au) {
    AL_THDRSEIs seis;
    {
        std::lock_guard<std::mutex> lock(m);
        if (!has_hdr) return;
        seis = hdr;
    }
    // Every IDR picture carries them, so a receiver that joins later learns them too.
    if (seis.bHasMDCV) {
        std::vector<uint8_t> payload;
        const AL_TMasteringDisplayColourVolume& v = seis.tMDCV;
        for (int c = 0; c < 3; ++c) {
            put16(payload, v.display_primaries_x[c]);
            put16(payload, v.display_primaries_y[c]);
        }
        put16(payload, v.white_point_x);
        put16(payload, v.white_point_y);
        put32(payload, v.max_display_mastering_luminance);
        put32(payload, v.min_display_mastering_luminance);
        vcu::insert_prefix_sei(au,
                               vcu::build_sei_nal(hevc, true, kSeiMasteringDisplay, payload.data(),
                                                  static_cast<int>(payload.size()), 0));
    }
    if (seis.bHasCLL) {
        std::vector<uint8_t> payload;
        put16(payload, seis.tCLL.max_content_light_level);
        put16(payload, seis.tCLL.max_pic_average_light_level);
        vcu::insert_prefix_sei(au,
                               vcu::build_sei_nal(hevc, true, kSeiContentLightLevel, payload.data(),
                                                  static_cast<int>(payload.size()), 0));
    }
}

bool AL_TEncoder::encode_source(const Job& job) {
    AL_TBuffer* source = job.source;
    const AL_TDimension dim = job.dim;
    const bool idr = job.force_idr;
    bool rate;
    uint32_t target, max;
    {
        std::lock_guard<std::mutex> lock(m);
        rate = rate_changed;
        rate_changed = false;
        target = target_rate;
        max = max_rate;
    }
    std::string reason;
    auto deliver = [this](const vcu::CodedPicture& p) { deliver_picture(p); };
    if (codec.is_open() && (codec.width() != dim.iWidth || codec.height() != dim.iHeight)) {
        // A new input resolution: finish the old stream, start the new one with an IDR picture.
        if (!codec.flush(&reason, deliver)) fail(AL_ERROR, reason);
        codec.close();
    }
    if (!codec.is_open() && !codec.open(settings.chan, dim.iWidth, dim.iHeight, &reason)) {
        fail(AL_ERR_CODEC_UNAVAILABLE, reason);
        return false;
    }
    if (rate) codec.set_bit_rate(target, max);
    const int64_t pts = next_pts++;
    in_flight[pts] = source;
    if (!codec.encode(source, pts, idr, &reason, deliver)) {
        in_flight.erase(pts);
        fail(AL_ERROR, reason);
        return false;
    }
    return true;
}

void AL_TEncoder::finish_stream() {
    std::string reason;
    if (codec.is_open() &&
        !codec.flush(&reason, [this](const vcu::CodedPicture& p) { deliver_picture(p); }))
        fail(AL_ERROR, reason);
    codec.close();
    // Sources the codec never answered for go back now.
    for (auto& kv : in_flight)
        AL_Buffer_Unref(kv.second);
    in_flight.clear();
    if (const uint32_t code = AL_Encoder_TestHooks().drain_error)
        fail(code, "error forced during the drain");
    scheduler->post({this, nullptr, nullptr});
}

void AL_TEncoder::work() {
    for (;;) {
        Job job{};
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping) return;
            job = jobs.front();
            jobs.pop_front();
        }
        if (!job.source) {
            finish_stream();
            continue;
        }
        pace.wait();
        if (AL_IS_ERROR_CODE(last_error.load()) || !encode_source(job)) {
            // A picture that could not be encoded comes back with an empty stream buffer, so the
            // application sees the error at once and gets its source back.
            AL_TBuffer* stream = take_stream_buffer();
            if (auto* meta = reinterpret_cast<AL_TStreamMetaData*>(
                    AL_Buffer_GetMetaData(stream, AL_META_TYPE_STREAM)))
                AL_StreamMetaData_ClearAllSections(meta);
            if (stream)
                scheduler->post({this, stream, job.source});
            else
                AL_Buffer_Unref(job.source);
        }
    }
}

// ---- public calls ----

AL_ERR AL_Encoder_Create(AL_HEncoder* out, AL_TIEncScheduler* scheduler, AL_TAllocator* allocator,
                         const AL_TEncSettings* settings, AL_CB_EndEncoding callback) {
    if (!out) return AL_ERR_REQUEST_MALFORMED;
    *out = nullptr;
    const uint32_t forced = AL_Encoder_TestHooks().force_create_code;
    if (AL_IS_ERROR_CODE(forced)) return static_cast<AL_ERR>(forced);
    if (!scheduler || !settings || !callback.func) return AL_ERR_REQUEST_MALFORMED;
    const AL_TEncChanParam& c = settings->chan;
    if (c.width < 64 || c.height < 64) return AL_ERR_REQUEST_MALFORMED;
    if (AL_GetLumaBitDepth(c.pic_format) != 8 || AL_GetChromaMode(c.pic_format) != AL_CHROMA_4_2_0)
        return AL_ERR_CHAN_CREATION_RESOURCE_UNAVAILABLE;  // the software codec does 8-bit 4:2:0
    if (AL_IsHevc(c.profile) && c.gop.num_b > 0) {
        // libx265 needs a look-ahead longer than the B run, which holds back more pictures than
        // the application has source buffers for (NumB + 2).
        LogError("software codec: no B pictures for HEVC in low-delay encoding\n");
        return AL_ERR_REQUEST_MALFORMED;
    }
    auto* e = new AL_TEncoder;
    e->scheduler = scheduler;
    e->allocator = allocator;
    e->settings = *settings;
    e->callback = callback;
    e->hevc = AL_IsHevc(c.profile);
    e->input_dim = {c.width, c.height};
    e->target_rate = c.rc.target_bit_rate;
    e->max_rate = c.rc.max_bit_rate;
    std::string reason;
    // Open once here so that a missing codec is a creation error, not a later surprise.
    if (!e->codec.open(e->settings.chan, c.width, c.height, &reason)) {
        LogError("software codec: %s\n", reason.c_str());
        delete e;
        return AL_ERR_CODEC_UNAVAILABLE;
    }
    e->worker = std::thread([e] { e->work(); });
    *out = e;
    return static_cast<AL_ERR>(forced);
}

void AL_Encoder_Destroy(AL_HEncoder e) {
    if (!e) return;
    {
        std::lock_guard<std::mutex> lock(e->m);
        e->stopping = true;
        e->cv.notify_all();
    }
    e->worker.join();
    e->scheduler->wait_idle(e);
    for (const auto& job : e->jobs)
        AL_Buffer_Unref(job.source);
    for (AL_TBuffer* b : e->free_streams)
        AL_Buffer_Unref(b);
    for (auto& kv : e->in_flight)
        AL_Buffer_Unref(kv.second);
    AL_Buffer_Unref(e->held.source);
    for (AL_TRecPic& rec : e->recon_pictures)
        AL_Buffer_Destroy(rec.pBuf);
    delete e;
}

bool AL_Encoder_Process(AL_HEncoder e, AL_TBuffer* frame, AL_TBuffer* qp_table) {
    (void)qp_table;  // the software codec has no per-block QP input
    if (!e || AL_Encoder_TestHooks().fail_process) return false;
    std::lock_guard<std::mutex> lock(e->m);
    if (e->flushed) return false;
    if (e->held.source) e->jobs.push_back(e->held);
    e->held = {nullptr, {0, 0}, false};
    if (!frame) {
        e->jobs.push_back({nullptr, {0, 0}, false});
        e->flushed = true;
    } else {
        AL_Buffer_Ref(frame);
        e->held = {frame, e->input_dim, e->force_idr};
        e->force_idr = false;
    }
    e->cv.notify_all();
    return true;
}

bool AL_Encoder_PutStreamBuffer(AL_HEncoder e, AL_TBuffer* stream) {
    if (!e || !stream || !AL_Buffer_GetMetaData(stream, AL_META_TYPE_STREAM)) return false;
    AL_Buffer_Ref(stream);
    std::lock_guard<std::mutex> lock(e->m);
    e->free_streams.push_back(stream);
    e->cv.notify_all();
    return true;
}

AL_ERR AL_Encoder_GetLastError(AL_HEncoder e) {
    return e ? static_cast<AL_ERR>(e->last_error.load()) : AL_ERROR;
}

void AL_Encoder_GetInfo(AL_HEncoder e, AL_TEncoderInfo* info) {
    if (!e || !info) return;
    std::lock_guard<std::mutex> lock(e->m);
    info->uNumLayers = 1;
    info->tInputResolution = e->input_dim;
}

bool AL_Encoder_SetInputResolution(AL_HEncoder e, AL_TDimension dim) {
    if (!e || dim.iWidth < 64 || dim.iHeight < 64) return false;
    std::lock_guard<std::mutex> lock(e->m);
    e->input_dim = dim;
    return true;
}

bool AL_Encoder_GetRecPicture(AL_HEncoder e, AL_TRecPic* rec) {
    if (!e || !rec) return false;
    std::lock_guard<std::mutex> lock(e->m);
    if (e->recon_pictures.empty()) return false;
    *rec = e->recon_pictures.front();
    e->recon_pictures.pop_front();
    return true;
}

void AL_Encoder_ReleaseRecPicture(AL_HEncoder, AL_TRecPic* rec) {
    if (!rec) return;
    AL_Buffer_Destroy(rec->pBuf);
    rec->pBuf = nullptr;
}

int AL_Encoder_AddSei(AL_HEncoder e, AL_TBuffer* stream, bool prefix, int payload_type,
                      const uint8_t* payload, int size, int temporal_id) {
    if (!e || !stream || (!payload && size > 0) || size < 0) return -1;
    auto* meta =
        reinterpret_cast<AL_TStreamMetaData*>(AL_Buffer_GetMetaData(stream, AL_META_TYPE_STREAM));
    const size_t buf_size = AL_Buffer_GetSize(stream);
    if (!meta || meta->uNumSection == 0 || meta->uNumSection >= meta->uMaxNumSection) return -1;
    const std::vector<uint8_t> nal =
        vcu::build_sei_nal(e->hevc, prefix, payload_type, payload, size, temporal_id);
    uint64_t used = 0;
    for (int i = 0; i < meta->uNumSection; ++i)
        used += meta->pSections[i].uLength;
    if (used + nal.size() > buf_size) return -1;
    // The free part of the circular buffer starts behind the last section.
    const AL_TStreamSection& last = meta->pSections[meta->uNumSection - 1];
    const uint32_t offset = static_cast<uint32_t>((last.uOffset + last.uLength) % buf_size);
    uint8_t* data = AL_Buffer_GetData(stream);
    for (size_t i = 0; i < nal.size(); ++i)
        data[(offset + i) % buf_size] = nal[i];
    // Prefix messages go before the first picture data, suffix messages last.
    int index = meta->uNumSection;
    if (prefix) {
        index = 1;
        while (index < meta->uNumSection && (meta->pSections[index].eFlags &
                                             (AL_SECTION_CONFIG_FLAG | AL_SECTION_SEI_PREFIX_FLAG)))
            ++index;
    }
    uint32_t flags = prefix ? AL_SECTION_SEI_PREFIX_FLAG : AL_SECTION_NO_FLAG;
    if (index == meta->uNumSection) {  // the end-of-frame flag moves to the new last section
        meta->pSections[index - 1].eFlags &= ~AL_SECTION_END_FRAME_FLAG;
        flags |= AL_SECTION_END_FRAME_FLAG;
    }
    for (int i = meta->uNumSection; i > index; --i)
        meta->pSections[i] = meta->pSections[i - 1];
    meta->pSections[index] = {offset, static_cast<uint32_t>(nal.size()), flags};
    ++meta->uNumSection;
    return index;
}

bool AL_Encoder_SetHDRSEIs(AL_HEncoder e, const AL_THDRSEIs* seis) {
    if (!e || !seis) return false;
    e->log("SetHDRSEIs(" + std::to_string(seis->bHasMDCV) + ", " + std::to_string(seis->bHasCLL) +
           ")");
    std::lock_guard<std::mutex> lock(e->m);
    e->hdr = *seis;
    e->has_hdr = seis->bHasMDCV || seis->bHasCLL;
    return true;
}

namespace {

std::string args(std::initializer_list<long long> values) {
    std::string s;
    for (long long v : values)
        s += (s.empty() ? "" : ", ") + std::to_string(v);
    return s;
}

bool record(AL_HEncoder e, const char* name, std::initializer_list<long long> values) {
    if (!e) return false;
    e->log(std::string(name) + "(" + args(values) + ")");
    return true;
}

}  // namespace

bool AL_Encoder_RestartGop(AL_HEncoder e) {
    if (!record(e, "RestartGop", {})) return false;
    std::lock_guard<std::mutex> lock(e->m);
    e->force_idr = true;
    return true;
}

bool AL_Encoder_RestartGopRecoveryPoint(AL_HEncoder e) {
    // The software codec has no recovery-point restart; an IDR picture serves the same purpose.
    return AL_Encoder_RestartGop(e) && record(e, "RestartGopRecoveryPoint", {});
}

bool AL_Encoder_SetBitRate(AL_HEncoder e, int bit_rate) {
    if (bit_rate <= 0 || !record(e, "SetBitRate", {bit_rate})) return false;
    std::lock_guard<std::mutex> lock(e->m);
    e->target_rate = static_cast<uint32_t>(bit_rate);
    if (e->settings.chan.rc.mode == AL_RC_CBR || e->max_rate < e->target_rate)
        e->max_rate = e->target_rate;
    e->rate_changed = true;
    return true;
}

bool AL_Encoder_SetMaxBitRate(AL_HEncoder e, int target, int max) {
    if (target <= 0 || max < target || !record(e, "SetMaxBitRate", {target, max})) return false;
    std::lock_guard<std::mutex> lock(e->m);
    e->target_rate = static_cast<uint32_t>(target);
    e->max_rate = static_cast<uint32_t>(max);
    e->rate_changed = true;
    return true;
}

bool AL_Encoder_SetGopLength(AL_HEncoder e, int length) {
    return record(e, "SetGopLength", {length});
}
bool AL_Encoder_SetGopNumB(AL_HEncoder e, int num_b) {
    return record(e, "SetGopNumB", {num_b});
}
bool AL_Encoder_SetFreqIDR(AL_HEncoder e, int freq_idr) {
    return record(e, "SetFreqIDR", {freq_idr});
}
bool AL_Encoder_SetFrameRate(AL_HEncoder e, uint16_t frame_rate, uint16_t clock_ratio) {
    return record(e, "SetFrameRate", {frame_rate, clock_ratio});
}
bool AL_Encoder_SetQP(AL_HEncoder e, int16_t qp) {
    return record(e, "SetQP", {qp});
}
bool AL_Encoder_SetQPOffset(AL_HEncoder e, int16_t offset) {
    return record(e, "SetQPOffset", {offset});
}
bool AL_Encoder_SetQPBounds(AL_HEncoder e, int16_t min_qp, int16_t max_qp) {
    return record(e, "SetQPBounds", {min_qp, max_qp});
}
bool AL_Encoder_SetQPBoundsPerFrameType(AL_HEncoder e, int16_t min_qp, int16_t max_qp,
                                        int slice_type) {
    return record(e, "SetQPBoundsPerFrameType", {min_qp, max_qp, slice_type});
}
bool AL_Encoder_SetQPIPDelta(AL_HEncoder e, int16_t delta) {
    return record(e, "SetQPIPDelta", {delta});
}
bool AL_Encoder_SetQPPBDelta(AL_HEncoder e, int16_t delta) {
    return record(e, "SetQPPBDelta", {delta});
}
bool AL_Encoder_SetQPChromaOffsets(AL_HEncoder e, int8_t offset1, int8_t offset2) {
    return record(e, "SetQPChromaOffsets", {offset1, offset2});
}
bool AL_Encoder_SetLoopFilterMode(AL_HEncoder e, int mode) {
    return record(e, "SetLoopFilterMode", {mode});
}
bool AL_Encoder_SetLoopFilterBetaOffset(AL_HEncoder e, int8_t offset) {
    return record(e, "SetLoopFilterBetaOffset", {offset});
}
bool AL_Encoder_SetLoopFilterTcOffset(AL_HEncoder e, int8_t offset) {
    return record(e, "SetLoopFilterTcOffset", {offset});
}
bool AL_Encoder_SetCostMode(AL_HEncoder e, bool cost_mode) {
    return record(e, "SetCostMode", {cost_mode});
}
bool AL_Encoder_SetMaxPictureSize(AL_HEncoder e, uint32_t size) {
    return record(e, "SetMaxPictureSize", {size});
}
bool AL_Encoder_SetMaxPictureSizePerFrameType(AL_HEncoder e, uint32_t size, int slice_type) {
    return record(e, "SetMaxPictureSizePerFrameType", {size, slice_type});
}
bool AL_Encoder_SetAutoQP(AL_HEncoder e, bool use_auto_qp) {
    return record(e, "SetAutoQP", {use_auto_qp});
}
bool AL_Encoder_NotifySceneChange(AL_HEncoder e, int ahead) {
    return record(e, "NotifySceneChange", {ahead});
}
bool AL_Encoder_NotifyIsLongTerm(AL_HEncoder e) {
    return record(e, "NotifyIsLongTerm", {});
}
bool AL_Encoder_NotifyUseLongTerm(AL_HEncoder e) {
    return record(e, "NotifyUseLongTerm", {});
}

std::vector<std::string> AL_Encoder_GetCommandLog(AL_HEncoder e) {
    if (!e) return {};
    std::lock_guard<std::mutex> lock(e->m);
    return e->command_log;
}
