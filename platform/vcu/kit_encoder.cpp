#include "platform/vcu/kit_encoder.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/device_open.h"
#include "platform/device_root.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"
#include "platform/vcu/access_unit.h"
#include "platform/vcu/codec_threads.h"
#include "platform/vcu/encode_pace.h"
#include "platform/vcu/fill_pace.h"
#include "platform/vcu/idr_cadence.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_pool.h"
#include "platform/vcu/kit_rtos.h"
#include "platform/vcu/soft_codec.h"

// ---- settings, hooks, library ----

std::string AL_SoftCodec_Preset() {
    const char* v = std::getenv("PEMO_VCU_PRESET");
    return v && *v ? v : "superfast";
}

namespace {

int configured_threads() {
    const char* v = std::getenv("PEMO_VCU_THREADS");
    return v ? std::atoi(v) : 0;
}

}  // namespace

int AL_SoftCodec_Threads() {
    const int n = configured_threads();
    return n >= 1 && n <= 64 ? n : vcu::kBaseThreads;
}

int AL_SoftCodec_ThreadsFor(int width, int height, double fps) {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return vcu::soft_codec_threads(width, height, fps, cores > 0 ? static_cast<int>(cores) : 1,
                                   configured_threads());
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
    std::condition_variable cv;       // the status thread's: a delivery queued or the stop
    std::condition_variable idle_cv;  // a delivery done: for `wait_idle`
    std::deque<Delivery> queue;
    bool stopping = false;
    std::thread thread;

    void post(const Delivery& d) {
        std::lock_guard<std::mutex> lock(m);
        queue.push_back(d);
        cv.notify_one();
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
    // Wakes the worker for a job, a held picture to look at, or the stop; notified only when the
    // waiting worker has something to do before it would wake by itself.
    std::condition_variable cv;
    // Commands given before a picture is handed over apply to that picture.
    struct Job {
        AL_TBuffer* source = nullptr;  // null: flush
        AL_TDimension dim{0, 0};
        bool force_idr = false;
        bool reopen = false;  // open the codec again with `chan` before this picture
        AL_TEncChanParam chan{};
        std::vector<vcu::QpRegion> regions;  // from the picture's QP table
        // The logic's count of pictures written into the source, and its value at the hand-over:
        // once it moves, the picture is there and can be read before the next one comes.
        const uint32_t* fills = nullptr;
        uint32_t fills_at_handover = 0;
        int64_t handover_us = 0;
        int64_t unwritten_us = kFillNotSeen;  // the last look that found it not yet written
        bool filled() const {
            return fills && __atomic_load_n(fills, __ATOMIC_ACQUIRE) != fills_at_handover;
        }
    };
    std::deque<Job> jobs;
    std::deque<AL_TBuffer*> free_streams;
    std::condition_variable stream_cv;  // a stream buffer put back (or the stop)
    bool stopping = false;
    bool flushed = false;  // a null picture was given
    Job held;              // the one-picture pipeline
    // When the worker looks at held pictures, learnt from the fills seen so far.
    FillPace fill_pace;
    int64_t last_handover_us = kFillNotSeen;  // of the last picture the logic fills
    // The worker's wait on `cv`: when it ends by itself (kNoWake: only when notified).
    static constexpr int64_t kNoWake = INT64_MAX;
    bool worker_waiting = false;
    int64_t worker_wake_us = kNoWake;
    AL_TDimension input_dim{0, 0};
    bool force_idr = false;
    // Settings the codec can only take when it opens: changed here, applied with the next picture.
    AL_TEncChanParam pending_chan{};
    bool reopen_pending = false;
    vcu::IdrCadence cadence{0, 0};
    AL_TDimension cadence_dim{0, 0};
    bool rate_changed = false;
    uint32_t target_rate = 0, max_rate = 0;
    std::vector<std::string> command_log;
    bool has_hdr = false;
    AL_THDRSEIs hdr{};
    std::atomic<uint32_t> last_error{AL_SUCCESS};

    std::thread worker;
    // Worker-only state.
    vcu::SoftCodec codec;
    AL_TEncChanParam codec_chan{};  // what the codec was opened with
    vcu::ParamSetCache param_sets;
    EncodePace pace{AL_SoftCodec_MaxRate()};   // the slow-encoder setting
    std::map<int64_t, AL_TBuffer*> in_flight;  // pts -> source
    int64_t next_pts = 0;
    uint64_t write_offset = 0;
    vcu::ReconDecoder recon;
    std::deque<AL_TRecPic> recon_pictures;  // guarded by m

    void work();
    bool next_job(std::unique_lock<std::mutex>& lock, Job* job);
    bool worker_needs_wake(const Job& handed_over) const;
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
            idle_cv.notify_all();
        }
    }
}

void AL_TIEncScheduler::wait_idle(AL_TEncoder* encoder) {
    std::unique_lock<std::mutex> lock(m);
    idle_cv.wait(lock, [&] {
        if (delivering == encoder) return false;
        for (const Delivery& d : queue)
            if (d.encoder == encoder) return false;
        return true;
    });
}

AL_TIEncScheduler* AL_SchedulerEnc_Create(AL_TDriver* driver, AL_TAllocator* allocator,
                                          const char* device_file) {
    struct stat st {};
    if (!driver || !device_file || host::root_is_host() ||
        host::device_stat(host::device_path(device_file), &st, true) != 0)
        return nullptr;
    auto* s = new AL_TIEncScheduler;
    s->allocator = allocator;
    s->thread = host::thread_start([s] { s->run(); });
    if (!s->thread.joinable()) {
        delete s;
        return nullptr;
    }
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
    stream_cv.wait(lock, [this] { return stopping || !free_streams.empty(); });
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
    if (job.reopen) codec_chan = job.chan;
    if (codec.is_open() &&
        (job.reopen || codec.width() != dim.iWidth || codec.height() != dim.iHeight)) {
        // New settings or a new input resolution: finish the old stream, start the new one with an
        // IDR picture.
        if (!codec.flush(&reason, deliver)) fail(AL_ERROR, reason);
        codec.close();
    }
    if (!codec.is_open() && !codec.open(codec_chan, dim.iWidth, dim.iHeight, &reason)) {
        fail(AL_ERR_CODEC_UNAVAILABLE, reason);
        return false;
    }
    if (rate) codec.set_bit_rate(target, max);
    const int64_t pts = next_pts++;
    in_flight[pts] = source;
    if (!codec.encode(source, pts, idr, job.regions, &reason, deliver)) {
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
    if (AL_Encoder_TestHooks().drain_rec_picture) {
        std::lock_guard<std::mutex> lock(m);
        AL_TBuffer* pic = AL_PixMapBuffer_Create_And_Allocate(
            AL_GetDefaultAllocator(), nullptr, input_dim, FOURCC('T', '6', '0', '8'), "rec");
        if (pic) recon_pictures.push_back({pic, input_dim});
    }
    scheduler->post({this, nullptr, nullptr});
}

// Waits, under `lock`, for the next job: a picture handed on by the next hand-over or a flush, or
// the held picture once the logic has written it. False at the stop.
bool AL_TEncoder::next_job(std::unique_lock<std::mutex>& lock, Job* job) {
    for (;;) {
        if (stopping) return false;
        if (!jobs.empty()) {
            *job = std::move(jobs.front());
            jobs.pop_front();
            return true;
        }
        const int64_t now = static_cast<int64_t>(Rtos_GetTime());
        int64_t wake = kNoWake;
        if (held.fills) {
            // The logic gives no event when it has written a picture: its count is looked at when
            // the fill is due.
            if (held.filled()) {
                fill_pace.filled(held.handover_us, now, held.unwritten_us);
                *job = std::move(held);
                held = {};
                return true;
            }
            held.unwritten_us = now;
            wake = fill_pace.next_look(held.handover_us, now);
        } else if (!held.source && last_handover_us != kFillNotSeen && fill_pace.period() > 0) {
            // A next picture on time is written by then: looking at it needs no wake of its own.
            const int64_t next = fill_pace.first_look(last_handover_us + fill_pace.period());
            if (next > now) wake = next;
        }
        worker_waiting = true;
        worker_wake_us = wake;
        if (wake == kNoWake)
            cv.wait(lock);
        else
            cv.wait_until(lock,
                          std::chrono::steady_clock::time_point(std::chrono::microseconds(wake)));
        worker_waiting = false;
    }
}

// Under the lock, after `handed_over` became the held picture: whether the waiting worker must wake
// for it now. A picture that is not written yet needs it only when the worker would look late.
bool AL_TEncoder::worker_needs_wake(const Job& handed_over) const {
    if (!worker_waiting) return false;  // it looks at everything before it waits again
    if (!jobs.empty()) return true;
    return handed_over.fills &&
           worker_wake_us > fill_pace.first_look(handed_over.handover_us) + kFillLookMarginUs;
}

void AL_TEncoder::work() {
    pthread_setname_np(pthread_self(), "kit-encode");
    for (;;) {
        Job job{};
        {
            std::unique_lock<std::mutex> lock(m);
            if (!next_job(lock, &job)) return;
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

// ---- refused commands and QP tables ----

namespace {

// A refused dynamic command's code is answered by `AL_Encoder_GetLastError` to the thread that gave
// the command, until its next call: the encoding goes on, so the status thread must not read it
// as the encoder's failure.
struct Refusal {
    const AL_TEncoder* encoder;
    uint32_t code;
};
thread_local Refusal t_refusal{nullptr, AL_SUCCESS};

void clear_refusal() {
    t_refusal = {nullptr, AL_SUCCESS};
}

// Block size of the channel's QP tables: its largest coding unit.
int qp_block_size(const AL_TEncChanParam& c, bool hevc) {
    constexpr int kAvcLog2Block = 4, kHevcLog2Block = 5;
    const int log2 = c.log2_max_cu_size ? c.log2_max_cu_size
                     : hevc             ? kHevcLog2Block
                                        : kAvcLog2Block;
    return 1 << log2;
}

std::vector<vcu::QpRegion> qp_table_regions(const AL_TEncoder& e, const AL_TBuffer* table,
                                            AL_TDimension dim) {
    const AL_TEncChanParam& c = e.pending_chan;
    if (!table || c.qp_table_mode == AL_QP_TABLE_NONE) return {};
    const int block = qp_block_size(c, e.hevc);
    const int count = ((dim.iWidth + block - 1) / block) * ((dim.iHeight + block - 1) / block);
    if (AL_Buffer_GetSize(table) < static_cast<size_t>(vcu::kQpTableFirstBlockByte + count)) {
        LogError("software codec: QP table smaller than the picture's %d blocks, not used\n",
                 count);
        return {};
    }
    const std::vector<int> deltas =
        vcu::qp_table_deltas(AL_Buffer_GetData(table) + vcu::kQpTableFirstBlockByte, count,
                             c.qp_table_mode == AL_QP_TABLE_ABSOLUTE);
    return vcu::qp_table_regions(deltas, dim.iWidth, dim.iHeight, block);
}

}  // namespace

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
    if (AL_GetLumaBitDepth(c.pic_format) != 8 ||
        AL_GetChromaMode(c.pic_format) != AL_CHROMA_4_2_0) {
        static const char* const kChroma[] = {"4:0:0", "4:2:0", "4:2:2", "4:4:4"};
        const uint32_t chroma = AL_GetChromaMode(c.pic_format);
        LogError(
            "software codec: the channel asks for %u-bit %s pictures; it encodes 8-bit 4:2:0\n",
            AL_GetLumaBitDepth(c.pic_format), chroma < 4 ? kChroma[chroma] : "?");
        return AL_ERR_CHAN_CREATION_FORMAT_UNSUPPORTED;
    }
    if (AL_IsHevc(c.profile) && c.gop.num_b > 0) {
        // libx265 needs a look-ahead longer than the B run, which holds back more pictures than
        // the application has source buffers for (NumB + 2).
        LogError("software codec: no B pictures for HEVC in low-delay encoding\n");
        return AL_ERR_REQUEST_MALFORMED;
    }
    if (c.qp_table_mode != AL_QP_TABLE_NONE && c.rc.mode == AL_RC_CONST_QP) {
        // The codecs take a table's QP offsets only under rate control.
        LogError("software codec: no QP tables at a constant QP\n");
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
    e->codec_chan = c;
    e->pending_chan = c;
    e->cadence = vcu::IdrCadence(c.gop.length, c.gop.freq_idr);
    e->fill_pace.set_period(vcu::picture_period_us(c.rc.frame_rate, c.rc.clock_ratio));
    std::string reason;
    // Open once here so that a missing codec is a creation error, not a later surprise.
    if (!e->codec.open(c, c.width, c.height, &reason)) {
        LogError("software codec: %s\n", reason.c_str());
        delete e;
        return AL_ERR_CODEC_UNAVAILABLE;
    }
    e->worker = host::thread_start([e] { e->work(); });
    if (!e->worker.joinable()) {
        delete e;
        return AL_ERR_NO_MEMORY;
    }
    *out = e;
    return static_cast<AL_ERR>(forced);
}

void AL_Encoder_Destroy(AL_HEncoder e) {
    if (!e) return;
    {
        std::lock_guard<std::mutex> lock(e->m);
        e->stopping = true;
        e->cv.notify_all();
        e->stream_cv.notify_all();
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
    if (!e || AL_Encoder_TestHooks().fail_process) return false;
    clear_refusal();
    std::lock_guard<std::mutex> lock(e->m);
    if (e->flushed) return false;
    if (e->held.source) e->jobs.push_back(std::move(e->held));
    e->held = {};
    if (!frame) {
        e->jobs.emplace_back();
        e->flushed = true;
    } else {
        AL_Buffer_Ref(frame);
        AL_TEncoder::Job job;
        job.source = frame;
        job.dim = e->input_dim;
        // The table's buffer goes back when this call returns: its regions are taken now.
        job.regions = qp_table_regions(*e, qp_table, job.dim);
        job.fills = AL_PictureFillCount(frame);
        if (job.fills) job.fills_at_handover = __atomic_load_n(job.fills, __ATOMIC_ACQUIRE);
        job.handover_us = static_cast<int64_t>(Rtos_GetTime());
        e->last_handover_us = job.fills ? job.handover_us : kFillNotSeen;
        const bool new_stream = e->reopen_pending || job.dim.iWidth != e->cadence_dim.iWidth ||
                                job.dim.iHeight != e->cadence_dim.iHeight;
        job.force_idr = e->cadence.next(e->force_idr || new_stream);
        job.reopen = e->reopen_pending;
        job.chan = e->pending_chan;
        if (job.reopen)
            e->fill_pace.set_period(
                vcu::picture_period_us(job.chan.rc.frame_rate, job.chan.rc.clock_ratio));
        e->held = std::move(job);
        e->cadence_dim = e->input_dim;
        e->force_idr = false;
        e->reopen_pending = false;
    }
    if (e->worker_needs_wake(e->held)) e->cv.notify_one();
    return true;
}

bool AL_Encoder_PutStreamBuffer(AL_HEncoder e, AL_TBuffer* stream) {
    if (!e || !stream || !AL_Buffer_GetMetaData(stream, AL_META_TYPE_STREAM)) return false;
    AL_Buffer_Ref(stream);
    std::lock_guard<std::mutex> lock(e->m);
    e->free_streams.push_back(stream);
    e->stream_cv.notify_one();
    return true;
}

AL_ERR AL_Encoder_GetLastError(AL_HEncoder e) {
    if (!e) return AL_ERROR;
    const uint32_t code = e->last_error.load();
    if (!AL_IS_ERROR_CODE(code) && t_refusal.encoder == e)
        return static_cast<AL_ERR>(t_refusal.code);
    return static_cast<AL_ERR>(code);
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
    clear_refusal();
    e->log(std::string(name) + "(" + args(values) + ")");
    return true;
}

// Answers false with `code` for a command the software codec cannot honour (the call stays in the
// command log with the code).
bool refuse(AL_HEncoder e, AL_ERR code, const char* name, std::initializer_list<long long> values,
            const char* why) {
    if (!e) return false;
    e->log(std::string(name) + "(" + args(values) + ") refused " + std::to_string(code));
    LogWarning("software codec: %s refused: %s\n", name, why);
    t_refusal = {e, code};
    return false;
}

constexpr int kMaxQp = 51;

bool valid_qp(int qp) {
    return qp >= 0 && qp <= kMaxQp;
}

// Changes settings the codec takes only when it opens: the next picture starts a new stream
// (an IDR picture) with them.
template <typename Change>
void reopen_with(AL_HEncoder e, Change change) {
    std::lock_guard<std::mutex> lock(e->m);
    change(e->pending_chan);
    e->reopen_pending = true;
}

const char* const kNoMidStreamChange = "libx264 and libx265 take it only when they open";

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
    if (!e) return false;
    if (bit_rate <= 0)
        return refuse(e, AL_ERR_INVALID_CMD_VALUE, "SetBitRate", {bit_rate}, "not a bit rate");
    record(e, "SetBitRate", {bit_rate});
    std::lock_guard<std::mutex> lock(e->m);
    e->target_rate = static_cast<uint32_t>(bit_rate);
    if (e->settings.chan.rc.mode == AL_RC_CBR || e->max_rate < e->target_rate)
        e->max_rate = e->target_rate;
    if (e->hevc) {  // libx265 takes a new rate only when it opens
        e->pending_chan.rc.target_bit_rate = e->target_rate;
        e->pending_chan.rc.max_bit_rate = e->max_rate;
        e->reopen_pending = true;
    } else {
        e->rate_changed = true;
    }
    return true;
}

bool AL_Encoder_SetMaxBitRate(AL_HEncoder e, int target, int max) {
    if (!e) return false;
    if (target <= 0 || max < target)
        return refuse(e, AL_ERR_INVALID_CMD_VALUE, "SetMaxBitRate", {target, max},
                      "the maximum is below the target");
    record(e, "SetMaxBitRate", {target, max});
    std::lock_guard<std::mutex> lock(e->m);
    e->target_rate = static_cast<uint32_t>(target);
    e->max_rate = static_cast<uint32_t>(max);
    if (e->hevc) {
        e->pending_chan.rc.target_bit_rate = e->target_rate;
        e->pending_chan.rc.max_bit_rate = e->max_rate;
        e->reopen_pending = true;
    } else {
        e->rate_changed = true;
    }
    return true;
}

bool AL_Encoder_SetGopLength(AL_HEncoder e, int length) {
    constexpr int kMaxGopLength = 0xFFFF;
    if (!e) return false;
    if (length < 1 || length > kMaxGopLength)
        return refuse(e, AL_ERR_INVALID_CMD_VALUE, "SetGopLength", {length}, "not a GOP length");
    record(e, "SetGopLength", {length});
    std::lock_guard<std::mutex> lock(e->m);
    e->cadence.set_gop_length(length);
    return true;
}

bool AL_Encoder_SetGopNumB(AL_HEncoder e, int num_b) {
    if (!e) return false;
    if (num_b == e->settings.chan.gop.num_b) return record(e, "SetGopNumB", {num_b});
    // A longer B run would also hold more sources than the application has buffers for.
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "SetGopNumB", {num_b}, kNoMidStreamChange);
}

bool AL_Encoder_SetFreqIDR(AL_HEncoder e, int freq_idr) {
    if (!e) return false;
    if (freq_idr < 1)
        return refuse(e, AL_ERR_INVALID_CMD_VALUE, "SetFreqIDR", {freq_idr}, "not a frequency");
    record(e, "SetFreqIDR", {freq_idr});
    std::lock_guard<std::mutex> lock(e->m);
    e->cadence.set_freq_idr(freq_idr);
    return true;
}

bool AL_Encoder_SetFrameRate(AL_HEncoder e, uint16_t frame_rate, uint16_t clock_ratio) {
    if (!e) return false;
    if (frame_rate == 0 || clock_ratio == 0)
        return refuse(e, AL_ERR_INVALID_CMD_VALUE, "SetFrameRate", {frame_rate, clock_ratio},
                      "not a frame rate");
    record(e, "SetFrameRate", {frame_rate, clock_ratio});
    reopen_with(e, [&](AL_TEncChanParam& c) {
        c.rc.frame_rate = frame_rate;
        c.rc.clock_ratio = clock_ratio;
    });
    return true;
}

bool AL_Encoder_SetQP(AL_HEncoder e, int16_t qp) {
    if (!e) return false;
    if (!valid_qp(qp)) return refuse(e, AL_ERR_INVALID_CMD_VALUE, "SetQP", {qp}, "not a QP");
    if (e->settings.chan.rc.mode != AL_RC_CONST_QP)
        return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "SetQP", {qp},
                      "the software codec sets a picture's QP only in constant-QP mode");
    record(e, "SetQP", {qp});
    reopen_with(e, [&](AL_TEncChanParam& c) { c.rc.initial_qp = qp; });
    return true;
}

bool AL_Encoder_SetQPBounds(AL_HEncoder e, int16_t min_qp, int16_t max_qp) {
    if (!e) return false;
    if (!valid_qp(min_qp) || !valid_qp(max_qp) || min_qp > max_qp)
        return refuse(e, AL_ERR_INVALID_CMD_VALUE, "SetQPBounds", {min_qp, max_qp},
                      "not a QP range");
    record(e, "SetQPBounds", {min_qp, max_qp});
    reopen_with(e, [&](AL_TEncChanParam& c) {
        for (int i = 0; i < 3; ++i) {
            c.rc.min_qp[i] = min_qp;
            c.rc.max_qp[i] = max_qp;
        }
    });
    return true;
}

// The refused ones: what FFmpeg's libx264 and libx265 wrappers cannot change on a running codec,
// or what they have no setting for at all.
bool AL_Encoder_SetQPBoundsPerFrameType(AL_HEncoder e, int16_t min_qp, int16_t max_qp,
                                        int slice_type) {
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "SetQPBoundsPerFrameType",
                  {min_qp, max_qp, slice_type}, "one QP range serves every picture type");
}
bool AL_Encoder_SetQPOffset(AL_HEncoder e, int16_t offset) {
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "SetQPOffset", {offset}, kNoMidStreamChange);
}
bool AL_Encoder_SetQPIPDelta(AL_HEncoder e, int16_t delta) {
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "SetQPIPDelta", {delta}, kNoMidStreamChange);
}
bool AL_Encoder_SetQPPBDelta(AL_HEncoder e, int16_t delta) {
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "SetQPPBDelta", {delta}, kNoMidStreamChange);
}
bool AL_Encoder_SetQPChromaOffsets(AL_HEncoder e, int8_t offset1, int8_t offset2) {
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "SetQPChromaOffsets", {offset1, offset2},
                  kNoMidStreamChange);
}
bool AL_Encoder_SetLoopFilterMode(AL_HEncoder e, int mode) {
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "SetLoopFilterMode", {mode}, kNoMidStreamChange);
}
bool AL_Encoder_SetLoopFilterBetaOffset(AL_HEncoder e, int8_t offset) {
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "SetLoopFilterBetaOffset", {offset},
                  kNoMidStreamChange);
}
bool AL_Encoder_SetLoopFilterTcOffset(AL_HEncoder e, int8_t offset) {
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "SetLoopFilterTcOffset", {offset}, kNoMidStreamChange);
}
bool AL_Encoder_SetCostMode(AL_HEncoder e, bool cost_mode) {
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "SetCostMode", {cost_mode}, kNoMidStreamChange);
}
bool AL_Encoder_SetMaxPictureSize(AL_HEncoder e, uint32_t size) {
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "SetMaxPictureSize", {size},
                  "the software codecs have no picture size limit");
}
bool AL_Encoder_SetMaxPictureSizePerFrameType(AL_HEncoder e, uint32_t size, int slice_type) {
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "SetMaxPictureSizePerFrameType", {size, slice_type},
                  "the software codecs have no picture size limit");
}
bool AL_Encoder_SetAutoQP(AL_HEncoder e, bool use_auto_qp) {
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "SetAutoQP", {use_auto_qp}, kNoMidStreamChange);
}
bool AL_Encoder_NotifyIsLongTerm(AL_HEncoder e) {
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "NotifyIsLongTerm", {},
                  "the software codecs keep no long-term references");
}
bool AL_Encoder_NotifyUseLongTerm(AL_HEncoder e) {
    return refuse(e, AL_ERR_CMD_NOT_ALLOWED, "NotifyUseLongTerm", {},
                  "the software codecs keep no long-term references");
}

bool AL_Encoder_NotifySceneChange(AL_HEncoder e, int ahead) {
    if (!e) return false;
    if (ahead < 0)
        return refuse(e, AL_ERR_INVALID_CMD_VALUE, "NotifySceneChange", {ahead}, "in the past");
    record(e, "NotifySceneChange", {ahead});
    std::lock_guard<std::mutex> lock(e->m);
    e->cadence.notify_scene_change(ahead);
    return true;
}

std::vector<std::string> AL_Encoder_GetCommandLog(AL_HEncoder e) {
    if (!e) return {};
    std::lock_guard<std::mutex> lock(e->m);
    return e->command_log;
}
