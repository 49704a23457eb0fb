/*
 * Runs the decoder application in-process, from an argument vector to a return code. SafeMain
 * splits the arguments into channels, parses them and sets up the library and one shared device;
 * RunChannels then runs DecodeChannelMain for each channel. That function creates a decoder and a
 * stream input, then sleeps on the context's done event while the kit's callbacks configure
 * buffers, show pictures and count errors. The callbacks share a DecoderContext, which must
 * outlive the decoder. Their exceptions are stored there as text and thrown again on the channel's
 * thread, and decoder_main turns what is thrown into the result.
 */
#include "mediacore/decoder/decoder_main.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/decoder/async_file_input.h"
#include "mediacore/decoder/decode_device.h"
#include "mediacore/decoder/decode_feed.h"
#include "mediacore/decoder/decoder_command_line.h"
#include "mediacore/decoder/display_manager.h"
#include "mediacore/decoder/frame_checks.h"
#include "mediacore/decoder/logic_windows.h"
#include "mediacore/decoder/picture_sei.h"
#include "mediacore/runtime/logger.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"
#include "platform/vcu/dec_meta.h"
#include "platform/vcu/kit_pool.h"
#include "platform/vcu/kit_rtos.h"

namespace DECODER {

namespace {

constexpr int kMaxChannels = 32;

// Process-wide: the device paths of the first call, and the switch that asks the next attempt to
// move to another device.
std::mutex g_process_mutex;
std::set<std::string> g_device_paths;
bool g_device_paths_set = false;
std::atomic<bool> g_retry_next_device{false};

// These codes lie below 128, so FrameDisplay still shows such a picture and merely counts it as
// concealed when it goes back to the decoder.
bool is_concealment(uint32_t code) {
    return code == 1 || code == 15 || code == 16;
}

// Borrowed pointers into SafeMain's locals. They stay valid because RunChannels joins its threads
// before it returns; the config vector must not grow while a worker runs.
struct WorkerConfig {
    DecoderChannelConfig* config;
    std::map<int, std::shared_ptr<I_IpDevice>>* devices;
    std::map<int, bool>* deviceTypes;
};

// One channel run's state shared with the kit's callbacks.
struct DecoderContext {
    // Null before AL_Decoder_Create has filled it; FrameDisplay and FrameDecoded test for that.
    AL_HDecoder decoder = nullptr;
    DisplayManager display;
    AL_TAllocator* allocator = nullptr;
    AL_TDecSettings* settings = nullptr;
    const DecoderChannelConfig* config = nullptr;
    AL_TDecCallBacks callbacks{};
    PixMapBufPool decodedPool;
    std::ofstream seiFile;
    std::ofstream seiSyncFile;  // the companion, in split-input mode only
    PictureSeiList pictureSei;
    uint32_t concealed = 0;
    // Atomic because FrameDecoded raises it without taking the context's mutex, while the
    // channel's thread reads it for the statistics.
    std::atomic<uint32_t> decoded{0};
    // Cleared before the decoder is destroyed, so that a picture displayed late is no longer
    // handed back to it.
    bool pictureReturn = true;
    bool exitOnErrorsOnly = true;
    int32_t channel = 0;
    int32_t fps = 30;
    // Wakes the channel's thread: set at the end of the stream, when the display's count is
    // reached, on an error that ends the run, and by Fail.
    AL_EVENT done = Rtos_CreateEvent(false);
    // Held by FrameDisplay and ResolutionFound for their whole step, and by the channel's thread
    // when it evaluates the result.
    std::mutex mutex;
    std::map<uint32_t, uint32_t> errorCounts;
    // Separate from the context's mutex, so recording or reading a failure does not wait for a
    // display step in progress.
    std::mutex failureMutex;
    std::string failure;  // the first error raised on a kit or input thread

    ~DecoderContext() { Rtos_DeleteEvent(done); }

    // An error on another thread ends the run with its message.
    void Fail(const std::string& message) {
        {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (failure.empty()) failure = message;
        }
        Rtos_SetEvent(done);
    }
    std::string Failure() {
        std::lock_guard<std::mutex> lock(failureMutex);
        return failure;
    }
    // Turns false once the channel is freed or no feed exists. FrameDisplay passes it to the
    // display as a callback, so the state is read when asked for and not fixed at the call.
    bool ChannelOpen() const {
        DecodeFeed* feed = decode_feed();
        return feed && feed->allocated(channel);
    }
};

// Keeps a standard exception from unwinding into the kit that made the callback. Locks taken
// inside the step are already released when Fail runs, because the unwinding destroys them before
// the handler is entered.
template <typename Step>
void guarded(DecoderContext* ctx, Step step) {
    try {
        step();
    } catch (const std::exception& e) {
        ctx->Fail(e.what());
    }
}

void FrameDisplay(AL_TBuffer* picture, AL_TInfoDecode* info, void* user) {
    auto* ctx = static_cast<DecoderContext*>(user);
    guarded(ctx, [&] {
        std::lock_guard<std::mutex> lock(ctx->mutex);
        // Both pointers null is the kit's end-of-stream signal; a call with just one of them null
        // is ignored.
        if (!picture && !info) {
            LogVerbose(7, "Complete\n\n");
            Rtos_SetEvent(ctx->done);
            return;
        }
        if (!picture || !info) return;
        const uint32_t code = ctx->decoder ? AL_Decoder_GetFrameError(ctx->decoder, picture) : 0;
        bool count_reached = false;
        // From 128 up a code is an error: the picture is not displayed and the run ends. Lower
        // codes are warnings and the picture goes on to the display.
        if (code >= 128) {
            LogVerbose(4, "\n%s\n\n", AL_Decoder_ErrorToString(code));
            LogVerbose(1, "Error: %d\n", static_cast<int>(code));
            count_reached = true;
        } else {
            bool main_display = false;
            const int bit_depth = ctx->decoder ? AL_Decoder_GetMaxBD(ctx->decoder) : 8;
            count_reached = ctx->display.PostFrameToFpga(picture, info, bit_depth, &main_display,
                                                         ctx->decoder != nullptr,
                                                         [ctx] { return ctx->ChannelOpen(); });
            // The picture returns to the decoder for reuse when it came from the main output, the
            // run is not closing down and the display has not reached its count. A refused return
            // is an error, as the decoder would be one buffer short.
            if (main_display && ctx->pictureReturn && !count_reached) {
                if (is_concealment(code)) ++ctx->concealed;
                if (!AL_Decoder_PutDisplayPicture(ctx->decoder, picture))
                    throw std::runtime_error("bAdded must be true");
            }
        }
        if (count_reached) Rtos_SetEvent(ctx->done);
    });
}

// Called by the kit once the stream's size is known. It settles the output format, reports the
// stream, and on the first call builds the picture pool and gives its buffers to the decoder. The
// result tells the kit whether to go on: 0 for success, otherwise an error code.
uint32_t ResolutionFound(int needed, const AL_TStreamSettings* s, const AL_TCropInfo* crop,
                         void* user) {
    auto* ctx = static_cast<DecoderContext*>(user);
    uint32_t result = 0;
    guarded(ctx, [&] {
        std::lock_guard<std::mutex> lock(ctx->mutex);
        ctx->display.ConfigureMainOutput();
        AL_TDecOutputSettings out{};
        AL_DecOutputSettings_SetDefaults(&out);
        // A deeper output than the stream's 8 bits is asked of the kit, which may refuse it.
        if (ctx->config->outputBitDepth > 8) {
            out.bCustomFormat = true;
            out.tPicFormat.uBitDepth = static_cast<uint8_t>(ctx->config->outputBitDepth);
        }
        if (!AL_Decoder_ConfigureOutputSettings(ctx->decoder, &out))
            throw std::runtime_error("Could not configure the output settings");
        const TFourCC nv12 = FOURCC('N', 'V', '1', '2');
        const int w = s->tDim.iWidth, h = s->tDim.iHeight;
        // Width and height are rounded up to multiples of 64. For 1280x720 the pitch stays 1280
        // and the rows become 768, so luma takes 983040 bytes, chroma starts at that offset, and
        // the NV12 buffer has 1474560 bytes.
        const int pitch = (w + 63) / 64 * 64;
        const int rows = (h + 63) / 64 * 64;
        const int buffer_size = pitch * rows * 3 / 2;

        std::string report = "Resolution: " + std::to_string(w) + "x" + std::to_string(h) +
                             "\nFourCC: NV12\nProfile: " + std::to_string(s->eProfile & 0xFF) +
                             "\n";
        // H.264 codes whole 16-line macroblocks, so 1080 lines arrive as 1088; the size announced
        // is the visible one. Cropping values, when present, replace this announcement further
        // down.
        if (w == 1920 && h == 1088)
            ctx->display.AnnounceSize(1920, 1080);
        else
            ctx->display.AnnounceSize(w, h);
        // For AVC the level value 9 is printed as 1b. With -1 the report has no level line.
        if (ctx->settings->eCodec == AL_CODEC_AVC && s->iLevel == 9)
            report += "Level: 1b\n";
        else if (s->iLevel != -1)
            report += "Level: " + std::to_string(s->iLevel) + "\n";
        report += "Bitdepth: 8\n";
        if (crop->bCropping) {
            // The offsets count from both edges: 1088 lines with a bottom crop of 8 and a top crop
            // of 0 give 1080.
            const int dw = w - static_cast<int>(crop->uCropOffsetLeft + crop->uCropOffsetRight);
            const int dh = h - static_cast<int>(crop->uCropOffsetTop + crop->uCropOffsetBottom);
            report += "Crop top: " + std::to_string(crop->uCropOffsetTop) +
                      "\nCrop bottom: " + std::to_string(crop->uCropOffsetBottom) +
                      "\nCrop left: " + std::to_string(crop->uCropOffsetLeft) +
                      "\nCrop right: " + std::to_string(crop->uCropOffsetRight) +
                      "\nDisplay resolution: " + std::to_string(dw) + "x" + std::to_string(dh) +
                      "\n";
            ctx->display.AnnounceSize(dw, dh);
        }
        // Indexed by the sequence mode, so the bound of 2 below must follow the table if an entry
        // is added.
        static const char* const kSequence[] = {"unknown", "progressive", "interlaced"};
        report += std::string("Sequence picture: ") +
                  (s->eSequenceMode <= 2 ? kSequence[s->eSequenceMode] : "max enum") +
                  "\nBuffers needed: " + std::to_string(needed) + " of size " +
                  std::to_string(buffer_size);
        LogVerbose(5, "%s\n", report.c_str());

        // A further call in the same run stops here with result 0 and keeps the buffers made for
        // the first resolution.
        if (ctx->decodedPool.IsInit()) return;
        ctx->decodedPool.SetFormat(s->tDim, nv12);
        ctx->decodedPool.AddChunk(static_cast<size_t>(buffer_size),
                                  {{AL_PLANE_Y, 0, pitch}, {AL_PLANE_UV, pitch * rows, pitch}});
        // The pool holds one buffer more than the kit asks for: with 5 needed, 6 are made and all
        // 6 are handed over below. Failure is reported through the result, without a stored
        // message.
        if (ctx->decodedPool.Init(ctx->allocator, static_cast<uint32_t>(needed + 1),
                                  "decoded picture buffer") != 0) {
            result = AL_ERR_DEC_NO_MEMORY;
            return;
        }
        for (int i = 0; i < needed + 1; ++i) {
            // Non-blocking, because the pool was filled just now and nothing else has drawn from
            // it; null here means a broken pool and not a wait.
            AL_TBuffer* b = ctx->decodedPool.GetBuffer(AL_BUF_MODE_NONBLOCK);
            if (!b) throw std::runtime_error("pDecPict is null");
            if (ctx->display.hdrWanted() && !AL_Buffer_GetMetaData(b, AL_META_TYPE_HDR))
                AL_Buffer_AddMetaData(b, &AL_HDRMetaData_Create()->tMeta);
            const bool added = AL_Decoder_PutDisplayPicture(ctx->decoder, b);
            // Drops the reference GetBuffer gave to this loop. It comes before the check so that a
            // refused buffer is not left referenced when the exception is thrown.
            AL_Buffer_Unref(b);
            if (!added) throw std::runtime_error("bAdded must be true");
        }
    });
    // An exception in the step was caught by guarded and left its text in the context, so the kit
    // has to be told through the return value. A memory code already set is kept.
    if (!ctx->Failure().empty() && result == 0) result = AL_ERROR;
    return result;
}

// Counts the code and decides whether it ends the run: 128 and above do in any case, lower ones
// when the exit condition is DEC_WARNING. The channel's thread applies the same rule to the last
// error after it wakes.
void DecoderError(uint32_t code, void* user) {
    auto* ctx = static_cast<DecoderContext*>(user);
    const uint32_t count = ++ctx->errorCounts[code];
    if (code == AL_WARN_SPS_INTRA_ONLY_SKIPPED && count == 1)
        std::cerr << " /!\\ Warning: " << AL_Decoder_ErrorToString(code) << std::endl;
    if (code >= 128)
        Rtos_SetEvent(ctx->done);
    else if (!ctx->exitOnErrorsOnly)
        Rtos_SetEvent(ctx->done);
}

// First half of the SEI handling: messages are collected per picture while its input is parsed,
// and FrameDecoded releases them once the picture is decoded.
void InputParsed(AL_TBuffer* picture, void* user, int parsing_id) {
    auto* ctx = static_cast<DecoderContext*>(user);
    guarded(ctx, [&] { ctx->pictureSei.Collect(picture, parsing_id); });
}

void FrameDecoded(AL_TBuffer* picture, void* user) {
    auto* ctx = static_cast<DecoderContext*>(user);
    guarded(ctx, [&] {
        // The number passed is the count before this picture is added, so the first picture gets
        // 0. The increment must stay after this step.
        ctx->pictureSei.Release(picture, ctx->seiSyncFile.is_open() ? &ctx->seiSyncFile : nullptr,
                                static_cast<int>(ctx->decoded.load()));
    });
    if (ctx->decoder) ++ctx->decoded;
}

void ParsedSei(bool prefix, int type, uint8_t* payload, int size, void* user) {
    auto* ctx = static_cast<DecoderContext*>(user);
    if (ctx->seiFile.is_open()) DumpSei(prefix, type, payload, size, ctx->seiFile, -1);
}

// The rate is decoded pictures over elapsed time: 300 in 10 s print 30.0000. A run too short to
// measure has 0 seconds and prints 0 instead of dividing by it.
void PrintDecodeStatistics(uint32_t concealed, uint32_t decoded, bool timed_out, double seconds) {
    // Printed at the first level so the end of every run shows in the engine's output.
    LogVerbose(1, "%s%.4f s;  Decoding FrameRate ~ %.4f Fps; Frame(s) conceal = %d\n",
               timed_out ? "TIMEOUT = " : "Decoded time = ", seconds,
               seconds > 0 ? decoded / seconds : 0.0, static_cast<int>(concealed));
}

// Validity comes first and throws on one or more errors; coherency is fatal just when negative.
// The input buffers are adjusted last, from settings that have passed both checks. At verbosity 0
// the kit gets no stream to print its findings to.
void CheckDecodeSettings(DecoderChannelConfig& config) {
    FILE* out = g_Verbosity != 0 ? stdout : nullptr;
    const int errors = AL_DecSettings_CheckValidity(&config.settings, out);
    if (errors > 0)
        throw std::runtime_error(std::to_string(errors) + " errors(s). " +
                                 "Invalid settings, please check your command line.");
    if (AL_DecSettings_CheckCoherency(&config.settings, out) < 0)
        throw std::runtime_error(
            "Fatal coherency error in settings, please check your command line.");
    AdjustInputBuffers(config);
}

// Runs one channel until it succeeds or throws. Each pass of the outer loop is a full attempt with
// a fresh context and decoder; a second pass happens when the device was marked unavailable and
// another one may take over.
void DecodeChannelMain(const WorkerConfig& worker) {
    DecoderChannelConfig& config = *worker.config;
    std::shared_ptr<CIpDevice> device;
    // Scheduler type 1 needs the concrete device for its scheduler and for changing devices. With
    // other types the pointer stays null, the decoder is created without a scheduler, and no retry
    // is possible.
    if (config.schedulerType == 1) {
        device = std::dynamic_pointer_cast<CIpDevice>(worker.devices->at(0));
        if (!device) throw std::runtime_error("Failed to cast I_IpDevice to CIpDevice");
    }
    AL_TAllocator* allocator = worker.devices->at(0)->GetAllocator();
    CheckDecodeSettings(config);

    for (;;) {
        auto ctx = std::make_unique<DecoderContext>();
        ctx->allocator = allocator;
        ctx->settings = &config.settings;
        ctx->config = &config;
        ctx->exitOnErrorsOnly = config.exitCondition == DEC_ERROR;
        ctx->channel = config.chID;
        ctx->fps = config.fps;
        BufPool inputPool;
        bool retry = false;
        std::exception_ptr error;
        try {
            // Opened before the decoder exists, because the SEI callbacks test whether these files
            // are open and skip the writing otherwise.
            if (!config.seiFile.empty()) {
                ctx->seiFile.open(host::output_path(config.seiFile), std::ios::binary);
                if (!ctx->seiFile.is_open())
                    throw std::runtime_error("Can't open file for writing: '" + config.seiFile +
                                             "'");
                if (config.settings.eInputMode == AL_DEC_SPLIT_INPUT) {
                    const std::string sync = host::output_path(config.seiFile) + "_sync.txt";
                    ctx->seiSyncFile.open(sync, std::ios::binary);
                    if (!ctx->seiSyncFile.is_open())
                        throw std::runtime_error("Can't open file for writing: '" + sync + "'");
                }
            }
            ctx->display.Configure(config);
            // The flag is process-wide, so the attempt that picks it up may belong to another
            // channel than the one that set it. The allocator is fetched again because the device
            // may have changed, and the decoder and the input pool below must use the same one.
            if (g_retry_next_device && config.selectLowestLoad && device) {
                device->TryNextDevice();
                allocator = device->GetAllocator();
                ctx->allocator = allocator;
                g_retry_next_device = false;
            }
            AL_TDecCallBacks& cb = ctx->callbacks;
            // The callbacks carry the context as a raw pointer, so the decoder has to be destroyed
            // before the context is.
            cb.endParsingCB = {InputParsed, ctx.get()};
            cb.endDecodingCB = {FrameDecoded, ctx.get()};
            cb.displayCB = {FrameDisplay, ctx.get()};
            cb.resolutionFoundCB = {ResolutionFound, ctx.get()};
            cb.parsedSeiCB = {ParsedSei, ctx.get()};
            cb.errorCB = {DecoderError, ctx.get()};
            const uint32_t created =
                AL_Decoder_Create(&ctx->decoder, device ? device->GetScheduler() : nullptr,
                                  allocator, &config.settings, &cb);
            // Up to 127 the creation returned success or a warning, and the run goes on if there
            // is a handle.
            if (created > 127) throw codec_error(created);
            if (!ctx->decoder) throw std::runtime_error("Cannot create base decoder");
            AL_Decoder_SetParam(ctx->decoder, worker.deviceTypes->at(0) ? "Fpga" : "Ref",
                                config.firstFrameToTrace, config.framesToTrace, false);
            CreateInputPool(config, allocator, inputPool);
            // A failed preallocation stops the run when the decoder names an error; with last
            // error 0 decoding continues.
            if (config.preallocation && !AL_Decoder_PreallocateBuffers(ctx->decoder)) {
                const uint32_t last = AL_Decoder_GetLastError(ctx->decoder);
                if (last != 0) throw codec_error(last);
            }

            const auto start = std::chrono::steady_clock::now();
            bool timed_out = false;
            for (int loop = 0; loop < config.loops; ++loop) {
                if (loop > 0) LogVerbose(7, "  Looping\n");
                // Opens the pool for this pass; the Decommit after the wait closes it again, so
                // every loop starts from a committed pool.
                inputPool.Commit();
                AsyncFileInput input;
                // The handle is captured by value, so the flush and push callbacks do not go
                // through the context.
                AL_HDecoder decoder = ctx->decoder;
                DecoderContext* raw = ctx.get();
                input.Init(
                    config.chID, decode_feed(), &inputPool,
                    static_cast<size_t>(config.inputBufferSize),
                    [decoder] { AL_Decoder_Flush(decoder); },
                    [decoder](AL_TBuffer* b, size_t size, uint8_t flags) {
                        return AL_Decoder_PushStreamBuffer(decoder, b, size, flags);
                    },
                    [raw](const std::string& message) { raw->Fail(message); });
                input.ConfigureStreamInput(config.input, config.sizesFile,
                                           config.settings.eInputMode == AL_DEC_SPLIT_INPUT,
                                           config.settings.eCodec,
                                           config.settings.eDecUnit == AL_VCL_NAL_UNIT);
                input.Start();
                // The limit applies to each loop by itself. The default of -1 becomes -1000 and
                // waits for ever, while 5 becomes 5000 ms. Running out of time is no error: the
                // pass is closed as usual and the statistics say TIMEOUT.
                const int64_t limit = static_cast<int64_t>(config.timeoutSeconds) * 1000;
                if (!Rtos_WaitEvent(ctx->done,
                                    limit < 0 ? AL_WAIT_FOREVER : static_cast<uint32_t>(limit)))
                    timed_out = true;
                inputPool.Decommit();
                input.Stop();
                // Reset after the input has stopped, so that the next loop waits for its own end
                // and not for the signal of this one.
                Rtos_ResetEvent(ctx->done);
                if (!ctx->Failure().empty()) break;
            }
            const auto end = std::chrono::steady_clock::now();

            // A failure from another thread survives as text alone. It is thrown as a
            // std::runtime_error, so decoder_main returns 1 for it and not a codec code.
            const std::string failure = ctx->Failure();
            if (!failure.empty()) throw std::runtime_error(failure);
            {
                std::lock_guard<std::mutex> lock(ctx->mutex);
                const uint32_t last = AL_Decoder_GetLastError(ctx->decoder);
                if (last >= 128 || (last > 0 && !ctx->exitOnErrorsOnly)) {
                    // A retry needs scheduler type 1, lowest-load selection and a device that
                    // accepts being marked unavailable; otherwise the codec error goes to the
                    // caller.
                    if (config.schedulerType == 1 && config.selectLowestLoad && device &&
                        device->MarkUnavailable()) {
                        g_retry_next_device = true;
                        retry = true;
                    } else {
                        throw codec_error(last);
                    }
                } else if (last > 0) {
                    std::cerr << std::endl
                              << "Warning: " << AL_Decoder_ErrorToString(last) << std::endl;
                }
                if (!retry) {
                    // A run that ended cleanly but delivered no picture counts as failed,
                    // including one that was stopped or timed out before the first.
                    if (ctx->decoded == 0) throw std::runtime_error("No frame decoded");
                    const double seconds =
                        std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count() /
                        1000.0;
                    PrintDecodeStatistics(ctx->concealed, ctx->decoded, timed_out, seconds);
                }
            }
        } catch (...) {
            // Held back so that the release below runs on the failure path as well; it is thrown
            // again when the context is gone.
            error = std::current_exception();
        }
        // Release: no callback runs inside the lock any more once it has been taken.
        { std::lock_guard<std::mutex> lock(ctx->mutex); }
        ctx->pictureReturn = false;
        // The order matters: the decoder goes first, as its callbacks use the context; then the
        // display gets up to 100 ms; then the context is deleted. The input pool was declared
        // outside the try block and so is still alive while the decoder is destroyed.
        AL_Decoder_Destroy(ctx->decoder);
        ctx->display.WaitLastTaken(std::chrono::milliseconds(100));
        ctx->decoder = nullptr;
        ctx.reset();
        if (error) std::rethrow_exception(error);
        if (!retry) return;
    }
}

// An exception leaving a std::thread's function would terminate the process, so it is parked in
// the slot reserved for this channel. No two workers share a slot, so no lock is needed.
void ChannelWorker(WorkerConfig worker, std::exception_ptr* holder) {
    try {
        DecodeChannelMain(worker);
    } catch (...) {
        *holder = std::current_exception();
    }
}

void RunChannels(std::vector<DecoderChannelConfig>& configs,
                 std::map<int, std::shared_ptr<I_IpDevice>>& devices,
                 std::map<int, bool>& device_types) {
    std::vector<std::exception_ptr> errors(configs.size());
    // A single channel runs on the caller's thread, which spares a thread and lets its exception
    // pass straight on.
    if (configs.size() == 1) {
        ChannelWorker({&configs[0], &devices, &device_types}, &errors[0]);
        if (errors[0]) std::rethrow_exception(errors[0]);
        return;
    }
    std::vector<std::thread> threads;
    for (size_t i = 0; i < configs.size(); ++i) {
        threads.push_back(host::thread_start(
            ChannelWorker, WorkerConfig{&configs[i], &devices, &device_types}, &errors[i]));
        // A thread that could not be made is recorded as that channel's error, and the remaining
        // channels still run.
        if (!threads.back().joinable())
            errors[i] = std::make_exception_ptr(std::runtime_error("No thread for the channel"));
    }
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
    // Reached after all threads were joined. The error of the lowest channel number is thrown;
    // later ones are not printed.
    for (size_t i = 0; i < errors.size(); ++i) {
        if (!errors[i]) continue;
        std::cerr << "Channel " << i << " has errors" << std::endl;
        std::rethrow_exception(errors[i]);
    }
}

}  // namespace

// Argument groups: the program name, then the words up to each "--next-chan".
std::vector<std::vector<std::string>> SplitChannelArgs(int argc, char** argv) {
    // The words "app -in a --next-chan -in b" give {app, -in, a} and {app, -in, b}, so every group
    // can be parsed like a command line of its own.
    std::vector<std::vector<std::string>> groups(1);
    const std::string program = argc > 0 && argv[0] ? argv[0] : "";
    groups[0].push_back(program);
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--next-chan") {
            // Tested before a group is added: 31 separators make the full 32 groups and the next
            // one throws.
            if (groups.size() >= static_cast<size_t>(kMaxChannels))
                throw std::runtime_error("Too many channels");
            groups.push_back({program});
        } else {
            groups.back().push_back(argv[i]);
        }
    }
    return groups;
}

void SafeMain(int argc, char** argv) {
    LOG_I("decode safemain start");
    const auto groups = SplitChannelArgs(argc, argv);
    std::vector<DecoderChannelConfig> configs;
    for (const auto& group : groups) {
        // The pointers refer to strings owned by groups, which outlives the parse; the parser
        // keeps none of them.
        std::vector<const char*> words;
        for (const std::string& w : group)
            words.push_back(w.c_str());
        configs.push_back(ParseCommandLine(static_cast<int>(words.size()), words.data()));
    }
    // The first channel speaks for the whole run: its help and version requests end it, and its
    // device options configure the device that all channels share.
    const DecoderChannelConfig& first = configs[0];
    if (first.help || first.helpJson || first.version) return;

    print_decoder_banner(7);
    if (AL_Lib_Decoder_Init(AL_LIB_DECODER_ARCH_HOST) != 0)
        throw std::runtime_error("Can't setup decode library");
    std::set<std::string> paths;
    {
        std::lock_guard<std::mutex> lock(g_process_mutex);
        // The flag, not the set's contents, marks the first call, so an empty list is remembered
        // too. Later runs in this process use the first run's paths whatever their own arguments
        // name.
        if (!g_device_paths_set) {
            g_device_paths = first.devices;
            g_device_paths_set = true;
        }
        paths = g_device_paths;
    }
    auto device = std::make_shared<CIpDevice>();
    CIpDeviceParam param;
    param.deviceType = first.deviceType;
    param.schedulerType = first.schedulerType;
    param.selectLowestLoad = first.selectLowestLoad;
    device->Configure(param, paths);
    std::map<int, std::shared_ptr<I_IpDevice>> devices{{0, device}};
    // Key 0 is the one entry in both maps and the one the workers look up; true selects "Fpga" for
    // the decoder's parameters, false "Ref".
    std::map<int, bool> device_types{{0, first.deviceType == 1}};
    RunChannels(configs, devices, device_types);
    LOG_I("decode safemain exit");
}

}  // namespace DECODER

// The result is 0 for a finished run or a printed help or version, the codec's own code for a
// codec_error, and 1 for other standard exceptions.
int decoder_main(int argc, char** argv) {
    try {
        std::string reason;
        // Without the logic's windows no picture could be handed over: the run ends here.
        if (!logic_windows::map_logic_windows(&reason)) throw std::runtime_error(reason);
        DECODER::SafeMain(argc, argv);
        return 0;
    } catch (const DECODER::codec_error& e) {
        // Handled ahead of the general case so that the numeric code reaches the caller instead of
        // a plain 1.
        std::cerr << std::endl << "Codec error: " << e.what() << std::endl;
        return static_cast<int>(e.code());
    } catch (const std::exception& e) {
        std::cerr << std::endl << "Exception caught: " << e.what() << std::endl;
        return 1;
    }
}
