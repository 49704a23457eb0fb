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
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mediacore/encoder/config/config_file.h"
#include "mediacore/encoder/frame_sink.h"
#include "platform/vcu/kit_encoder.h"

using ChangeSourceCallback = std::function<void(int input, int layer)>;

class IEncoderSink : public IFrameSink {
  public:
    virtual void SetChangeSourceCallback(ChangeSourceCallback callback) = 0;
    // Applies what is due before the next picture (dynamic commands).
    virtual void PreprocessFrame() = 0;
    // The kit error code held by the sink; 0 when none.
    virtual AL_ERR GetLastError() = 0;
};

// The per-picture dynamic commands of a channel. The engine's settings never name a command
// file, so a channel has none; a handler plugs in here.
class IDynamicCommands {
  public:
    virtual ~IDynamicCommands() = default;
    // Sends what is due at `picture` to `encoder`; the input index to switch to, or -1.
    virtual int Apply(AL_HEncoder encoder, int picture) = 0;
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

    // Called once on the status thread when the end of the stream has been delivered.
    std::function<void()> m_done;
    std::unique_ptr<IFrameSink> BitstreamOutput;
    std::unique_ptr<IFrameSink> RecOutput;  // layer 0, the only one
    std::unique_ptr<IDynamicCommands> commands;

  private:
    static void EndEncoding(void* user, AL_TBuffer* stream, const AL_TBuffer* source, int layer);
    void OnEndEncoding(AL_TBuffer* stream);
    void DeliverStream(AL_TBuffer* stream);
    void ReturnStream(AL_TBuffer* stream);
    void DeliverReconstructed();
    void StoreCallbackFailure(const char* what);
    void AdvanceRateControlRing();

    const ConfigFile& cfg_;
    AL_TAllocator* allocator_;
    AL_HEncoder encoder_ = nullptr;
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
    void PreprocessFrame() override {}
    AL_ERR GetLastError() override { return static_cast<AL_ERR>(last_error_.load()); }

  private:
    static void EndEncoding(void* user, AL_TBuffer* stream, const AL_TBuffer* source, int layer);
    void Step(bool flush);

    IEncoderSink* next_;
    ConfigFile cfg_;  // first-pass copy
    AL_HEncoder encoder_ = nullptr;
    int picture_count_ = 0;
    int max_pictures_ = 0;
    int depth_ = 0;
    std::vector<AL_TBuffer*> fifo_;  // status thread until the end event, then the encode thread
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
