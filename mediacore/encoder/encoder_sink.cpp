/*
 * Feeds pictures to the kit encoder on one thread and takes the results back in the kit's
 * callback, which delivers each stream and then returns its buffer. Every sink expects
 * PreprocessFrame before ProcessFrame, because commands must reach the encoder ahead of their
 * picture. A null picture starts the flush, and a callback with neither stream nor source answers
 * it and ends the run. The look-ahead sink puts a first encoder and a FIFO in front of the next
 * sink, while the repeater stores pictures and replays them into it.
 */
#include "mediacore/encoder/encoder_sink.h"

#include <cstdio>
#include <stdexcept>

#include "common/time_util.h"
#include "mediacore/encoder/encoder_errors.h"
#include "mediacore/encoder/hdr_file.h"
#include "mediacore/encoder/qp_table_file.h"
#include "mediacore/encoder/source_time.h"
#include "platform/vcu/app_support.h"
#include "platform/vcu/kit_convert.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_rtos.h"
#include "platform/vcu/kit_settings.h"

namespace {

// The rate-control plug-in context: word 0 capacity, words 1-32 the ring, 33 write index, 35 the
// next QP.
constexpr int kRingEntries = 32;
constexpr int kRingCapacityWord = 0;
// Entry i lives in word 1 + i, so the last of the 32 entries is word 32, just below the write
// index.
constexpr int kRingFirstEntryWord = 1;
constexpr int kRingWriteIndexWord = 33;
constexpr int kRingNextQpWord = 35;
constexpr uint32_t kRingFirstQp = 30;
constexpr uint32_t kRingLastQp = 51;

// Indexed by the kit's picture type; the two null entries keep 6, 7 and 8 in their places.
const char* const kPictureTypeNames[] = {"B",     "P",       "I",    "Golden", nullptr,
                                         nullptr, "Conceal", "Skip", "Repeat"};

}  // namespace

// Types 4 and 5 fall on the null entries and give "?", as do negative values and those above 8.
const char* PictureTypeName(int type) {
    const int count = static_cast<int>(sizeof kPictureTypeNames / sizeof kPictureTypeNames[0]);
    if (type < 0 || type >= count || !kPictureTypeNames[type]) return "?";
    return kPictureTypeNames[type];
}

// One object serves all sinks of the process, made at the first call.
EncoderSinkTestHooks& EncoderSinkTestHooksInstance() {
    static EncoderSinkTestHooks hooks;
    return hooks;
}

// ---- QpContext ----

namespace {
// Both are compared with the low two bits of qp_ctrl_mode; the higher bits are ignored here, but
// the full mode still goes to LoadQpTableFile.
constexpr int kLoadQp = 1;
constexpr int kRoiQp = 2;
}  // namespace

QpContext::QpContext(const ConfigFile& cfg)
    : cfg_(cfg), in_use_((cfg.qp_ctrl_mode & 3) == kLoadQp || (cfg.qp_ctrl_mode & 3) == kRoiQp) {}

QpContext::~QpContext() {
    DestroyRoiContext(roi_);
}

// Until a pool is set here, Prepare returns null even when the mode asks for tables. Call it
// before the first picture, because the ROI context is made once, from the size known at that
// time.
void QpContext::SetLayer(BufPool* pool, std::string folder, std::string roi_file, int width,
                         int height) {
    pool_ = pool;
    folder_ = std::move(folder);
    roi_file_ = std::move(roi_file);
    width_ = width;
    height_ = height;
}

// Waits for a free table in the pool, then fills it from the ROI file or the QP folder according
// to the mode. On success the caller must drop the returned reference; on a throw it has already
// been dropped.
AL_TBuffer* QpContext::Prepare(int picture) {
    if (!in_use_ || !pool_) return nullptr;
    AL_TBuffer* table = pool_->GetBuffer(AL_BUF_MODE_BLOCK);
    if (!table) throw std::runtime_error("Invalid QP buffer");
    const AL_TEncChanParam& chan = cfg_.settings.chan;
    // A configured block size wins; with 0, HEVC profiles use 32-pixel blocks (log2 of 5) and the
    // others 16-pixel blocks (log2 of 4).
    const int l2 =
        chan.log2_max_cu_size ? chan.log2_max_cu_size : (AL_IsHevc(chan.profile) ? 5 : 4);
    // Rounds up so that a partly covered block at the edge still gets an entry: with 32-pixel
    // blocks, 1920x1080 gives 60 columns and 34 rows, since 1080 / 32 is 33.75.
    const int16_t columns = static_cast<int16_t>((width_ + (1 << l2) - 1) >> l2);
    const int16_t rows = static_cast<int16_t>((height_ + (1 << l2) - 1) >> l2);
    if ((cfg_.qp_ctrl_mode & 3) == kRoiQp) {
        if (!roi_)
            roi_ = CreateRoiContext(width_, height_, chan.profile, static_cast<uint8_t>(l2),
                                    kRoiMediumQuality, kRoiQualityOrder);
        const AL_ERR e = roi_ ? LoadRoiQpTable(roi_, roi_file_, columns, rows, picture,
                                               AL_Buffer_GetData(table) + kQpTableHeaderSize)
                              : AL_ERR_NO_MEMORY;
        // The caller gets nothing when this throws, so the reference has to go here or the pool
        // would stay one table short.
        if (e == AL_ERR_CANNOT_OPEN_FILE) {
            AL_Buffer_Unref(table);
            throw std::runtime_error("Error loading ROI file.");
        }
        // Any other result (RoiDisable among them) leaves the table cleared; it still goes with
        // the picture, with the caller's reference.
        return table;
    }
    const AL_ERR e = LoadQpTableFile(cfg_.qp_ctrl_mode, columns, rows, folder_, picture, table);
    if (e == AL_ERR_QPLOAD_DATA || e == AL_ERR_QPLOAD_NOT_ENOUGH_DATA) {
        AL_Buffer_Unref(table);
        throw std::runtime_error(AL_Codec_ErrorToString(e));
    }
    if (e == AL_ERR_CANNOT_OPEN_FILE) {
        AL_Buffer_Unref(table);
        throw std::runtime_error("Cannot open QP file.");
    }
    return table;
}

// ---- EncoderSink ----

EncoderSink::EncoderSink(const ConfigFile& cfg, AL_TIEncScheduler* scheduler,
                         AL_TAllocator* allocator)
    : qp(cfg), cfg_(cfg), allocator_(allocator) {
    if (!cfg.cmd_file.empty()) open_input_file(cmd_file_, cfg.cmd_file, false);
    commands_ = std::make_unique<DynamicCommandsReader>(
        cmd_file_, static_cast<int32_t>(cfg.scn_chg_look_ahead),
        static_cast<int32_t>(cfg.settings.chan.gop.freq_lt));
    two_pass_ = std::make_unique<TwoPassManager>(TwoPassManager::FromConfig(cfg));
    const AL_TEncChanParam& chan = cfg.settings.chan;
    // A source size of 0 means the source has the encode size. ProcessFrame compares each picture
    // with this value to notice a change of resolution.
    input_size_ = {chan.src_width ? chan.src_width : chan.width,
                   chan.src_height ? chan.src_height : chan.height};
    // The callback receives this object as its user pointer, so the sink must stay at its address
    // for as long as the encoder exists.
    const AL_ERR created =
        AL_Encoder_Create(&encoder_, scheduler, allocator, &cfg.settings, {EndEncoding, this});
    if (AL_IS_ERROR_CODE(created)) {
        encoder_ = nullptr;
        throw codec_error(AL_Codec_ErrorToString(created), static_cast<int32_t>(created));
    }
    if (AL_IS_WARNING_CODE(created)) LogWarning("%s\n", AL_Codec_ErrorToString(created));
    sender_ = std::make_unique<CommandsSender>(encoder_);
    BitstreamOutput.reset(new NullFrameSink);
    RecOutput.reset(new NullFrameSink);
    // With -1 the picture type line is off; any other start value turns it on and is replaced by
    // the type of each delivered picture.
    last_picture_type_ = cfg.printPictureType ? 10 : -1;
    if (!cfg.hdr_file.empty()) {
        hdr_file_ = cfg.hdr_file;
        try {
            LoadHdr(0);
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the encoder
            // must be destroyed here.
            AL_Encoder_Destroy(encoder_);
            encoder_ = nullptr;
            throw;
        }
    }
    end_counter_ = 1;
}

// The index selects a record within the HDR file: the constructor loads record 0, and a dynamic
// command can switch to another one between pictures. A record that cannot be read throws.
void EncoderSink::LoadHdr(int index) {
    HDRSEIs record;
    if (!ReadHDR(hdr_file_, record, index)) throw std::runtime_error("Failed to parse HDR File.");
    const AL_THDRSEIs seis = ToKitHDRSEIs(record);
    AL_Encoder_SetHDRSEIs(encoder_, &seis);
}

EncoderSink::~EncoderSink() {
    // A run that never reached its end (a failure on the encode thread) counts to now.
    const int64_t end = end_ms_ ? end_ms_ : monotonic_ms();
    const int64_t elapsed = end - start_ms_;
    // For example, 300 pictures in 10000 ms give 30.0000. Without pictures or elapsed time the
    // rate is 0, which avoids a division by zero.
    const double rate = picture_count_ > 0 && elapsed > 0 ? picture_count_ * 1000.0 / elapsed : 0.0;
    LogVerbose(5, "%d pictures encoded. Average FrameRate = %.4f Fps\n", picture_count_, rate);
    if (encoder_) AL_Encoder_Destroy(encoder_);
}

void EncoderSink::SetChangeSourceCallback(ChangeSourceCallback callback) {
    change_source_ = std::move(callback);
}

// Commands are looked up by picture_count_, the index of the picture about to be encoded, so this
// must run before ProcessFrame raises the count. A source change is reported for layer 0.
void EncoderSink::PreprocessFrame() {
    sender_->Reset();
    commands_->ProcessPicture(*sender_, picture_count_);
    int32_t index = 0;
    if (sender_->HasInputChange(index) && change_source_) change_source_(index, 0);
    if (sender_->HasHDRChange(index)) LoadHdr(index);
}

// Writes one QP per picture into the memory shared with the rate-control plug-in, and does nothing
// when no plug-in context is configured. With capacity 32, index 31 and next QP 51, it stores 51
// in word 32, then sets the next QP to 30 and the index to 0.
void EncoderSink::AdvanceRateControlRing() {
    void* handle = cfg_.settings.rc_plugin_dma_context;
    if (!handle) return;
    auto* words = reinterpret_cast<uint32_t*>(
        AL_Allocator_GetVirtualAddr(allocator_, static_cast<AL_HANDLE>(handle)));
    if (!words) throw std::runtime_error("RC Context isn't correctly defined");
    const uint32_t capacity = words[kRingCapacityWord];
    uint32_t& index = words[kRingWriteIndexWord];
    uint32_t& next_qp = words[kRingNextQpWord];
    // The ring has 32 entries whatever the capacity word says.
    if (index < static_cast<uint32_t>(kRingEntries)) words[kRingFirstEntryWord + index] = next_qp;
    // The QP climbs by one per picture from 30 to 51 and starts again at 30. It advances even when
    // the index was past the ring and nothing was stored.
    next_qp = next_qp + 1 > kRingLastQp ? kRingFirstQp : next_qp + 1;
    // A capacity of 0 would make the modulo divide by zero, so the index then just counts up.
    index = capacity ? (index + 1) % capacity : index + 1;
}

void EncoderSink::ProcessFrame(AL_TBuffer* source) {
    // The clock for the average rate starts with the first picture, so setup time is not counted.
    if (picture_count_ == 0) start_ms_ = monotonic_ms();
    if (!source) {
        LogVerbose(7, "Flushing...\n\n");
        if (!AL_Encoder_Process(encoder_, nullptr, nullptr)) {
            const AL_ERR e = AL_Encoder_GetLastError(encoder_);
            throw std::runtime_error(AL_IS_ERROR_CODE(e) ? AL_Codec_ErrorToString(e) : "Failed");
        }
        return;
    }
    const AL_TDimension dim = AL_PixMapBuffer_GetDimension(source);
    // The encoder must learn of a new size before it gets the first picture that has it.
    if (dim.iWidth != input_size_.iWidth || dim.iHeight != input_size_.iHeight) {
        AL_Encoder_SetInputResolution(encoder_, dim);
        input_size_ = dim;
    }
    if (two_pass_->Pass() != 0) {
        // A record already on the picture is reused, and a new one is attached only when there is
        // none. In pass 1 the callback reads it back; in pass 2 it is filled before encoding.
        AL_TLookAheadMetaData* record = FindLookAheadRecord(source);
        if (!record) record = GetLookAheadRecord(source);
        if (two_pass_->Pass() == 2) two_pass_->FillFrame(record);
    }
    // The table's reference goes when this picture has been handed over, however that ends.
    std::unique_ptr<AL_TBuffer, void (*)(AL_TBuffer*)> table(qp.Prepare(picture_count_),
                                                             [](AL_TBuffer* b) {
                                                                 if (b) AL_Buffer_Unref(b);
                                                             });
    AdvanceRateControlRing();
    if (!AL_Encoder_Process(encoder_, source, table.get())) {
        const AL_ERR e = AL_Encoder_GetLastError(encoder_);
        throw std::runtime_error(AL_IS_ERROR_CODE(e) ? AL_Codec_ErrorToString(e) : "Failed");
    }
    // Reached only when the encoder took the picture. The count is also the index for commands and
    // QP tables, so it must grow by exactly one per picture.
    ++picture_count_;
}

// Stream and source both set means a finished picture, both null means the end of the stream; a
// call with just one of them is ignored. In the first of two passes, each picture's record is
// collected and the log is written at the end.
void EncoderSink::EndEncoding(void* user, AL_TBuffer* stream, const AL_TBuffer* source, int) {
    if ((stream == nullptr) != (source == nullptr)) return;
    auto* self = static_cast<EncoderSink*>(user);
    if (self->two_pass_->Pass() == 1) {
        try {
            if (source)
                self->two_pass_->AddFrame(FindLookAheadRecord(source));
            else
                self->two_pass_->WriteLog();
        } catch (const std::exception& failure) {
            self->StoreCallbackFailure(failure.what());
        }
    }
    // The unit goes out with the time its picture was taken.
    if (stream) source_time_copy(source, stream);
    self->OnEndEncoding(stream);
}

void EncoderSink::StoreCallbackFailure(const char* what) {
    LogError("%s\n", what);
    // An error already stored is kept, so a specific kit code is not replaced by the general
    // AL_ERROR.
    if (!AL_IS_ERROR_CODE(last_error_.load())) last_error_ = AL_ERROR;
}

// Runs for each finished picture and once more for the end. The order is fixed: note the encoder's
// error, deliver the stream, return its buffer, pass on reconstructed pictures, and only then
// report the end.
void EncoderSink::OnEndEncoding(AL_TBuffer* stream) {
    const AL_ERR e = AL_Encoder_GetLastError(encoder_);
    if (AL_IS_ERROR_CODE(e)) {
        LogError("%s\n", AL_Codec_ErrorToString(e));
        last_error_ = e;
    } else if (AL_IS_WARNING_CODE(e)) {
        LogWarning("%s\n", AL_Codec_ErrorToString(e));
    }
    if (!stream) {
        // The counter starts at 1, so the single end callback brings it to 0.
        --end_counter_;
    } else {
        try {
            DeliverStream(stream);
        } catch (const std::exception& failure) {
            StoreCallbackFailure(failure.what());
        } catch (...) {
            StoreCallbackFailure("Unknown failure in the stream output");
        }
        // Also reached after a failed delivery; a buffer held back here would be missing from the
        // encoder's supply for later pictures.
        ReturnStream(stream);
    }
    try {
        DeliverReconstructed();
    } catch (const std::exception& failure) {
        StoreCallbackFailure(failure.what());
    }
    if (end_counter_ == 0) {
        // The end time is taken before m_done, and nothing in the sink is touched after it, since
        // its owner may then go on to destroy the sink.
        end_ms_ = monotonic_ms();
        if (m_done) m_done();
    }
}

void EncoderSink::AddDummySei(AL_TBuffer* stream) {
    constexpr int kDummySeiSize = 80;
    constexpr struct {
        bool prefix;
        int payload_type;
    } kDummySeis[] = {{false, 15}, {true, 18}};
    uint8_t payload[kDummySeiSize];
    for (int i = 0; i < kDummySeiSize; ++i)
        payload[i] = static_cast<uint8_t>(i);
    auto* meta =
        reinterpret_cast<AL_TStreamMetaData*>(AL_Buffer_GetMetaData(stream, AL_META_TYPE_STREAM));
    // The messages take the temporal id of the unit they join, or 0 when the buffer has no stream
    // metadata.
    const int temporal_id = meta ? meta->uTemporalID : 0;
    for (const auto& sei : kDummySeis) {
        const int added = AL_Encoder_AddSei(encoder_, stream, sei.prefix, sei.payload_type, payload,
                                            kDummySeiSize, temporal_id);
        // A failed insertion is only logged, so the unit still goes out and the run goes on.
        if (added < 0) LogError("Failed to add dummy SEI (id:%d) \n", added);
    }
}

void EncoderSink::DeliverStream(AL_TBuffer* stream) {
    if (m_dummySei) AddDummySei(stream);
    if (last_picture_type_ != -1) {
        auto* pic = reinterpret_cast<AL_TPictureMetaData*>(
            AL_Buffer_GetMetaData(stream, AL_META_TYPE_PICTURE));
        if (pic) {
            last_picture_type_ = pic->eType;
            LogVerbose(5, "Picture Type %s (%i) %s\n", PictureTypeName(pic->eType), pic->eType,
                       pic->bSkipped ? "is skipped" : "");
        }
    }
    EncoderSinkTestHooks& hooks = EncoderSinkTestHooksInstance();
    // The first test keeps the counter from dropping below 0: with 1 set, this delivery throws and
    // leaves 0, and the next one passes.
    if (hooks.throw_in_output > 0 && hooks.throw_in_output-- > 0)
        throw std::runtime_error("Forced output failure");
    BitstreamOutput->ProcessFrame(stream);
}

void EncoderSink::ReturnStream(AL_TBuffer* stream) {
    EncoderSinkTestHooks& hooks = EncoderSinkTestHooksInstance();
    // A forced failure short-circuits the kit call below, so that buffer really does stay out of
    // the encoder.
    const bool forced = hooks.fail_stream_returns > 0 && hooks.fail_stream_returns-- > 0;
    if (forced || !AL_Encoder_PutStreamBuffer(encoder_, stream))
        StoreCallbackFailure("AL_Encoder_PutStreamBuffer must always succeed");
}

// Takes all reconstructed pictures that are ready. Those compressed or already in the configured
// format go straight to the output, and the others are converted into a temporary buffer first.
void EncoderSink::DeliverReconstructed() {
    AL_TRecPic rec{};
    while (AL_Encoder_GetRecPicture(encoder_, &rec)) {
        // The guard gives the picture back on every way out of the loop body, including the
        // continue and the throws.
        struct Release {
            AL_HEncoder encoder;
            AL_TRecPic* rec;
            ~Release() { AL_Encoder_ReleaseRecPicture(encoder, rec); }
        } release{encoder_, &rec};
        const TFourCC fourcc = AL_PixMapBuffer_GetFourCC(rec.pBuf);
        if (AL_IsCompressed(fourcc) || fourcc == cfg_.rec_fourcc) {
            RecOutput->ProcessFrame(rec.pBuf);
            continue;
        }
        AL_TBuffer* converted = AL_PixMapBuffer_Create_And_Allocate(allocator_, nullptr, rec.tDim,
                                                                    cfg_.rec_fourcc, "recyuv");
        if (!converted) throw std::runtime_error("Couldn't allocate reconstruct conversion buffer");
        // The converted buffer is destroyed at the end of this round, so the output must finish
        // with it inside ProcessFrame.
        std::unique_ptr<AL_TBuffer, void (*)(AL_TBuffer*)> owned(converted, AL_Buffer_Destroy);
        const AL_FConvertPicture convert = AL_GetConvertFunction(fourcc, cfg_.rec_fourcc);
        if (!convert)
            throw std::runtime_error("Can't find a conversion function suitable for format");
        if (!AL_IsTiled(fourcc)) throw std::runtime_error("FourCC must be in Tile mode");
        convert(rec.pBuf, converted);
        RecOutput->ProcessFrame(converted);
    }
}

// ---- EncoderLookAheadSink ----

EncoderLookAheadSink::EncoderLookAheadSink(IEncoderSink* next, const ConfigFile& cfg,
                                           AL_TIEncScheduler* scheduler, AL_TAllocator* allocator)
    : next_(next), cfg_(cfg) {
    if (!cfg.cmd_file.empty()) cmd_file_.open(cfg.cmd_file);
    commands_ = std::make_unique<DynamicCommandsReader>(
        cmd_file_, static_cast<int32_t>(cfg.scn_chg_look_ahead),
        static_cast<int32_t>(cfg.settings.chan.gop.freq_lt));
    // Changes only this sink's own copy; the next sink keeps the settings of the caller's
    // configuration. The QP context below is built afterwards because it reads the mode from the
    // adjusted copy.
    AdjustFirstPassSettings(cfg_);
    if (AL_Settings_CheckCoherency(&cfg_.settings, &cfg_.settings.chan, cfg_.input_fourcc,
                                   nullptr) < 0)
        throw std::runtime_error("Incoherent settings!");
    qp = std::make_unique<QpContext>(cfg_);
    depth_ = cfg.look_ahead;
    fifo_ = std::make_unique<LookAheadManager>(static_cast<uint16_t>(depth_), cfg.scd_first_pass);
    const AL_ERR created =
        AL_Encoder_Create(&encoder_, scheduler, allocator, &cfg_.settings, {EndEncoding, this});
    // Unlike in EncoderSink, a warning also counts as failure here. It can leave a live encoder,
    // which must be destroyed before the throw because the destructor will not run.
    if (created != AL_SUCCESS) {
        if (!AL_IS_ERROR_CODE(created) && encoder_) AL_Encoder_Destroy(encoder_);
        encoder_ = nullptr;
        throw codec_error(AL_Codec_ErrorToString(created), static_cast<int32_t>(created));
    }
    sender_ = std::make_unique<CommandsSender>(encoder_);
    end_event_ = Rtos_CreateEvent(false);
    max_pictures_ = cfg.max_picture;
    const AL_TEncChanParam& chan = cfg.settings.chan;
    input_size_ = {chan.src_width ? chan.src_width : chan.width,
                   chan.src_height ? chan.src_height : chan.height};
}

EncoderLookAheadSink::~EncoderLookAheadSink() {
    // The encoder goes first because its callback uses the FIFO and the event.
    if (encoder_) AL_Encoder_Destroy(encoder_);
    fifo_.reset();  // drops the pictures still waiting
    if (end_event_) Rtos_DeleteEvent(end_event_);
}

void EncoderLookAheadSink::SetChangeSourceCallback(ChangeSourceCallback callback) {
    change_source_ = std::move(callback);
}

// This sink reads the command file through its own reader and counts its own pictures, so the
// first pass meets each command at the same picture index as the next sink. HDR changes are left
// to the next sink.
void EncoderLookAheadSink::PreprocessFrame() {
    commands_->ProcessPicture(*sender_, picture_count_);
    int32_t index = 0;
    if (sender_->HasInputChange(index) && change_source_) change_source_(index, 0);
}

void EncoderLookAheadSink::ProcessFrame(AL_TBuffer* source) {
    std::unique_ptr<AL_TBuffer, void (*)(AL_TBuffer*)> table(nullptr, [](AL_TBuffer* b) {
        if (b) AL_Buffer_Unref(b);
    });
    if (source) {
        const AL_TDimension dim = AL_PixMapBuffer_GetDimension(source);
        if (dim.iWidth != input_size_.iWidth || dim.iHeight != input_size_.iHeight) {
            AL_Encoder_SetInputResolution(encoder_, dim);
            input_size_ = dim;
        }
        // The record must be on the picture before it is encoded, as it travels with the picture
        // through the FIFO to the next sink.
        GetLookAheadRecord(source, kLookAheadSinkMetaRefusal);
        table.reset(qp->Prepare(picture_count_));
    }
    // The flush is sent once. With a limit of 100, pictures 0 to 99 are encoded, the call at count
    // 100 sends null instead of its picture, and later calls send nothing. A source that ends
    // earlier flushes with its own null.
    if (picture_count_ <= max_pictures_) {
        AL_TBuffer* picture = picture_count_ == max_pictures_ ? nullptr : source;
        if (!AL_Encoder_Process(encoder_, picture, table.get()))
            throw std::runtime_error("Failed LA");
    }
    if (source) {
        ++picture_count_;
        return;
    }
    // After this wait the first pass makes no more callbacks for pictures, so the encode thread
    // can empty the FIFO and drive the next sink alone. Before that, the next sink is driven from
    // the first encoder's callback.
    Rtos_WaitEvent(end_event_, AL_WAIT_FOREVER);
    Step(true);
}

void EncoderLookAheadSink::EndEncoding(void* user, AL_TBuffer* stream, const AL_TBuffer* source,
                                       int) {
    auto* self = static_cast<EncoderLookAheadSink*>(user);
    if ((stream == nullptr) != (source == nullptr)) return;
    if (!stream) {
        // The end: the first pass's last error and its waiting pictures are dealt with before
        // the encode thread, woken by the event, flushes and may destroy the sink.
        self->NoteLastError();
        self->ReleaseReconstructed();
        Rtos_SetEvent(self->end_event_);
        return;
    }
    try {
        auto* pic = reinterpret_cast<AL_TPictureMetaData*>(
            AL_Buffer_GetMetaData(stream, AL_META_TYPE_PICTURE));
        if (!pic) throw std::runtime_error("pPictureMeta buffer must exist");
        // Pictures of the repeat type do not enter the FIFO; only their stream buffer is returned
        // below.
        if (pic->eType != AL_SLICE_TYPE_REPEAT) {
            {
                // The lock covers just the push, because Step takes the same non-recursive mutex
                // itself.
                std::lock_guard<std::mutex> lock(self->fifo_mutex_);
                self->fifo_->Push(const_cast<AL_TBuffer*>(source));
            }
            self->Step(false);
            std::lock_guard<std::mutex> lock(self->fifo_mutex_);
            // Counted after Step, so a picture leaves only when depth_ others were queued before
            // the newest. With depth 3, the first three pictures raise the count to 3; the fourth
            // makes Step release the first (count 2), and this line restores 3.
            ++self->fifo_count_;
        }
    } catch (const std::exception& failure) {
        LogError("%s\n", failure.what());
        self->last_error_ = AL_ERROR;
    }
    self->NoteLastError();
    // The first pass's bitstream is not delivered anywhere; its buffer goes straight back for
    // reuse.
    if (!AL_Encoder_PutStreamBuffer(self->encoder_, stream)) {
        LogError("PutStreamBuffer shouldn't fail\n");
        self->last_error_ = AL_ERROR;
    }
    self->ReleaseReconstructed();
}

void EncoderLookAheadSink::NoteLastError() {
    const AL_ERR e = AL_Encoder_GetLastError(encoder_);
    if (AL_IS_ERROR_CODE(e)) {
        LogError("%s\n", AL_Codec_ErrorToString(e));
        last_error_ = e;
    } else if (AL_IS_WARNING_CODE(e)) {
        LogWarning("%s\n", AL_Codec_ErrorToString(e));
    }
}

void EncoderLookAheadSink::ReleaseReconstructed() {
    AL_TRecPic rec{};
    while (AL_Encoder_GetRecPicture(encoder_, &rec))
        AL_Encoder_ReleaseRecPicture(encoder_, &rec);
}

// Without flush, hands at most one picture to the next sink; with flush, hands over all that
// remain, followed by the null that ends the stream.
void EncoderLookAheadSink::Step(bool flush) {
    for (;;) {
        AL_TBuffer* oldest = nullptr;
        {
            std::lock_guard<std::mutex> lock(fifo_mutex_);
            // In steady state the FIFO holds as many sources as the look-ahead depth.
            const bool due = flush ? fifo_->Size() > 0 : fifo_->Size() > 0 && fifo_count_ == depth_;
            if (!due) break;
            --fifo_count_;
            // Must come before Pop, while the oldest picture is still at the front with its
            // followers behind it.
            fifo_->ProcessFront();
            oldest = fifo_->Pop();
        }
        // The mutex is already released here, so a slow encode in the next sink does not hold it.
        next_->PreprocessFrame();
        next_->ProcessFrame(oldest);
        AL_Buffer_Unref(oldest);
        if (!flush) break;
    }
    if (flush) {
        next_->PreprocessFrame();
        next_->ProcessFrame(nullptr);
    }
}

// ---- RepeaterSink ----

RepeaterSink::RepeaterSink(IEncoderSink* next, int repeat, int max_pictures)
    : next_(next), to_collect_(repeat), to_send_(max_pictures) {}

// Drops the references taken in ProcessFrame, including those of pictures that arrived after the
// replay.
RepeaterSink::~RepeaterSink() {
    for (AL_TBuffer* b : pictures_)
        AL_Buffer_Unref(b);
}

// Stores pictures until the wanted number is reached or the source ends early, then sends the
// whole replay within that one call. With repeat 3 and a maximum of 7, the next sink gets pictures
// 1 2 3 1 2 3 1 and then null.
void RepeaterSink::ProcessFrame(AL_TBuffer* source) {
    if (source) {
        // The picture is kept beyond this call, so it needs a reference of its own.
        AL_Buffer_Ref(source);
        pictures_.push_back(source);
        if (--to_collect_ > 0) return;
    } else {
        to_collect_ = 0;
    }
    // The flag is not cleared again, so a later picture or null cannot start a second replay or
    // send a second end of stream.
    if (replaying_) return;
    replaying_ = true;
    // With nothing stored or a maximum below 1, the loop is skipped and the next sink gets only
    // the end of stream.
    while (to_send_ >= 1 && !pictures_.empty()) {
        for (AL_TBuffer* picture : pictures_) {
            next_->PreprocessFrame();
            next_->ProcessFrame(picture);
            if (--to_send_ == 0) break;
        }
    }
    next_->PreprocessFrame();
    next_->ProcessFrame(nullptr);
}
