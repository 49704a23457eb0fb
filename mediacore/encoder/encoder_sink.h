// The driving sinks of an encode channel: `EncoderSink` (owns the kit encoder and passes its
// results on to the channel's outputs), `EncoderLookAheadSink` (a first-pass encoder in front of
// it) and `RepeaterSink` (replays the first pictures).
//
// Threads: `ProcessFrame` and `PreprocessFrame` run on the channel's encode thread; the encoder's
// end-of-encoding callback runs on the kit's status thread "enc-status-it", which alone touches
// the outputs, the end counter and the done callback. The last error is written there and read on
// the encode thread (an atomic word). Failures inside the callback never leave it: they are
// printed and stored as an error code of 128 or more, so the picture hand-over stops and the run
// ends with a `codec_error` after the drain; the stream buffer still goes back and done still
// fires.
//
// Construction and destruction happen on the encode thread, with the encoder idle (after the
// drain or before the first picture).
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mediacore/encoder/commands_sender.h"
#include "mediacore/encoder/config/config_file.h"
#include "mediacore/encoder/dynamic_commands.h"
#include "mediacore/encoder/frame_sink.h"
#include "mediacore/encoder/look_ahead.h"
#include "mediacore/encoder/roi_qp_table.h"
#include "mediacore/encoder/two_pass_manager.h"
#include "platform/vcu/kit_encoder.h"
#include "platform/vcu/kit_pool.h"

using ChangeSourceCallback = std::function<void(int input, int layer)>;

class IEncoderSink : public IFrameSink {
  public:
    virtual void SetChangeSourceCallback(ChangeSourceCallback callback) = 0;
    // Applies what is due before the next picture (dynamic commands).
    virtual void PreprocessFrame() = 0;
    // The kit error code held by the sink; 0 when none.
    virtual AL_ERR GetLastError() = 0;
};

// The external QP tables of a channel's layer (QP control modes LOAD_QP and ROI_QP): the table
// pool, where the tables come from, and the ROI context made at the first ROI picture.
class QpContext {
  public:
    QpContext(const ConfigFile& cfg);
    ~QpContext();
    QpContext(const QpContext&) = delete;
    QpContext& operator=(const QpContext&) = delete;

    bool InUse() const { return in_use_; }
    // Registers the layer's pool and sources (the encode size, in pixels).
    void SetLayer(BufPool* pool, std::string folder, std::string roi_file, int width, int height);
    // The table of `picture`, with one reference for the caller; null when no table is used.
    AL_TBuffer* Prepare(int picture);

  private:
    const ConfigFile& cfg_;
    bool in_use_;
    BufPool* pool_ = nullptr;
    std::string folder_;
    std::string roi_file_;
    int width_ = 0;
    int height_ = 0;
    RoiContext* roi_ = nullptr;
};

// Forced faults for tests (process-wide; reset after use).
struct EncoderSinkTestHooks {
    std::atomic<int> fail_stream_returns{0};  // the next n stream returns fail
    std::atomic<int> throw_in_output{0};      // the next n bitstream deliveries throw
};
EncoderSinkTestHooks& EncoderSinkTestHooksInstance();

class EncoderSink : public IEncoderSink {
  public:
    // Throws `codec_error` when the encoder cannot be created (code 128 or more); a warning is
    // printed and the sink works.
    EncoderSink(const ConfigFile& cfg, AL_TIEncScheduler* scheduler, AL_TAllocator* allocator);
    ~EncoderSink() override;

    void ProcessFrame(AL_TBuffer* source) override;
    void SetChangeSourceCallback(ChangeSourceCallback callback) override;
    void PreprocessFrame() override;
    AL_ERR GetLastError() override { return static_cast<AL_ERR>(last_error_.load()); }

    AL_HEncoder encoder() const { return encoder_; }
    int pictures() const { return picture_count_; }

    // A test switch that nothing in the engine sets: before each stream buffer goes out, two SEI
    // messages with an 80-byte payload (bytes 0 to 79) are added to it: first a suffix message of
    // type 15 (prefix flag 0), then a prefix message of type 18 (flag 1). Set it before the first
    // picture.
    bool m_dummySei = false;

    // Called once on the status thread when the end of the stream has been delivered.
    std::function<void()> m_done;
    std::unique_ptr<IFrameSink> BitstreamOutput;
    std::unique_ptr<IFrameSink> RecOutput;  // layer 0, the only one
    QpContext qp;

  private:
    static void EndEncoding(void* user, AL_TBuffer* stream, const AL_TBuffer* source, int layer);
    void OnEndEncoding(AL_TBuffer* stream);
    void DeliverStream(AL_TBuffer* stream);
    void AddDummySei(AL_TBuffer* stream);
    void ReturnStream(AL_TBuffer* stream);
    void DeliverReconstructed();
    void StoreCallbackFailure(const char* what);
    void AdvanceRateControlRing();
    void LoadHdr(int index);

    const ConfigFile& cfg_;
    AL_TAllocator* allocator_;
    AL_HEncoder encoder_ = nullptr;
    std::ifstream cmd_file_;
    std::unique_ptr<DynamicCommandsReader> commands_;
    std::unique_ptr<TwoPassManager> two_pass_;
    std::unique_ptr<CommandsSender> sender_;
    std::string hdr_file_;
    int end_counter_ = 1;
    int picture_count_ = 0;
    int last_picture_type_ = -1;
    int64_t start_ms_ = 0;
    int64_t end_ms_ = 0;
    ChangeSourceCallback change_source_;
    AL_TDimension input_size_{0, 0};
    std::atomic<uint32_t> last_error_{0};
};

// First-pass encoder in front of an `EncoderSink`: throws std::runtime_error "Incoherent settings!"
// or `codec_error` (for warnings too) when the first-pass encoder cannot be made. Its pictures
// reach the next sink in arrival order once the look-ahead depth is reached, all of them at the
// end.
class EncoderLookAheadSink : public IEncoderSink {
  public:
    EncoderLookAheadSink(IEncoderSink* next, const ConfigFile& cfg, AL_TIEncScheduler* scheduler,
                         AL_TAllocator* allocator);
    ~EncoderLookAheadSink() override;

    void ProcessFrame(AL_TBuffer* source) override;
    void SetChangeSourceCallback(ChangeSourceCallback callback) override;
    void PreprocessFrame() override;
    AL_ERR GetLastError() override { return static_cast<AL_ERR>(last_error_.load()); }

    AL_HEncoder encoder() const { return encoder_; }
    std::unique_ptr<QpContext> qp;

  private:
    static void EndEncoding(void* user, AL_TBuffer* stream, const AL_TBuffer* source, int layer);
    // The first-pass encoder's last error: an error is printed and kept, a warning printed.
    void NoteLastError();
    // Gives the first pass's waiting reconstructed pictures back (nothing shows them).
    void ReleaseReconstructed();
    void Step(bool flush);

    IEncoderSink* next_;
    ConfigFile cfg_;  // first-pass copy
    AL_HEncoder encoder_ = nullptr;
    std::ifstream cmd_file_;
    std::unique_ptr<DynamicCommandsReader> commands_;
    std::unique_ptr<CommandsSender> sender_;
    int picture_count_ = 0;
    int max_pictures_ = 0;
    int depth_ = 0;
    // Filled on the status thread, flushed on the encode thread after the end event.
    std::unique_ptr<LookAheadManager> fifo_;
    int fifo_count_ = 0;
    std::mutex fifo_mutex_;
    struct AL_TEvent* end_event_ = nullptr;
    ChangeSourceCallback change_source_;
    AL_TDimension input_size_{0, 0};
    std::atomic<uint32_t> last_error_{0};
};

// Collects the first `repeat` pictures and sends them again and again, `max_pictures` in all,
// then the end of stream.
class RepeaterSink : public IEncoderSink {
  public:
    RepeaterSink(IEncoderSink* next, int repeat, int max_pictures);
    ~RepeaterSink() override;

    void ProcessFrame(AL_TBuffer* source) override;
    void SetChangeSourceCallback(ChangeSourceCallback) override {}
    void PreprocessFrame() override {}
    AL_ERR GetLastError() override { return next_->GetLastError(); }

  private:
    IEncoderSink* next_;
    int to_collect_;
    int to_send_;
    bool replaying_ = false;
    std::vector<AL_TBuffer*> pictures_;
};

// The name printed for a picture type ("?" for types without one).
const char* PictureTypeName(int type);
