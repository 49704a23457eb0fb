/*
 * Passes decoded pictures to the logic through the channel's slot words, and writes pictures to
 * file sinks on a separate path. `Configure` comes first, because it sets the channel, frame rate
 * and picture limit the other methods use; `ConfigureMainOutput` can then add the YUV sink.
 * `PostFrameToFpga` decides by the picture counter whether `hand_over` posts a picture. Both of
 * them and `WaitLastTaken` work on slot word 0, the state shared with the logic. `ProcessFrame`
 * leaves the slot alone and only feeds the output sinks, converting first when the formats differ.
 */
#include "mediacore/decoder/display_manager.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <thread>

#include "common/time_util.h"
#include "mediacore/decoder/frame_checks.h"
#include "mediacore/decoder/logic_windows.h"
#include "mediacore/decoder/yuv_sinks.h"
#include "mediacore/encoder/hdr_seis.h"
#include "mediacore/runtime/logger.h"
#include "platform/host_paths.h"
#include "platform/repeat_limit.h"
#include "platform/vcu/app_support.h"
#include "platform/vcu/dec_meta.h"
#include "platform/vcu/kit_convert.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_rtos.h"

namespace DECODER {

namespace {

constexpr uint32_t kSlotFree = 0;
constexpr uint32_t kSlotBusy = 1;
// The low four bits of this value are 0xF, neither free nor busy, so `hand_over` gives up on it
// without waiting.
constexpr uint32_t kCountReached = 0xFFFF;
constexpr auto kDropLogPeriod = std::chrono::seconds(10);
constexpr uint32_t kAutomatic = 0x4C4C554E;  // "NULL"
constexpr TFourCC kNv12 = FOURCC('N', 'V', '1', '2');

// Shared by all channels of the process and read again at each limit check, so a change also
// reaches a wait already running.
std::atomic<int64_t> g_slot_wait_ms{DisplayManager::kSlotWaitLimit.count()};
std::atomic<int64_t> g_stopped_wait_ms{DisplayManager::kStoppedWaitLimit.count()};

}  // namespace

void DisplayManager::SetWaitLimits(std::chrono::milliseconds slot,
                                   std::chrono::milliseconds stopped) {
    g_slot_wait_ms = slot.count();
    g_stopped_wait_ms = stopped.count();
}

void DisplayManager::Configure(const DecoderChannelConfig& config) {
    channel_ = config.chID;
    fps_ = config.fps;
    // Automatic: the decoder's own output (NV12, frame buffers as the settings say).
    const bool automatic = config.outputFourCC == kAutomatic;
    // Compression counts only for the decoder's own output: it adds the map file and leaves out
    // the MD5 sink.
    const bool compressed = automatic && config.settings.bFrameBufferCompression;
    outputFourCC_ = automatic ? kNv12 : config.outputFourCC;
    // `yuvOpen_` is what later lets `ConfigureMainOutput` add the YUV sink; an MD5 or CRC request
    // alone sets just `outputWanted_`.
    if (config.writeYuv) {
        yuvOpen_ = true;
        outputWanted_ = true;
        // Off the device a relative name lands below the device root, not in the working folder.
        yuvName_ = host::output_path(config.output);
        yuv_ = std::make_shared<std::ofstream>(yuvName_, std::ios::binary | std::ios::trunc);
        if (!yuv_->is_open()) throw std::runtime_error("Invalid output file");
        if (compressed) {
            map_ = std::make_shared<std::ofstream>(yuvName_ + ".map",
                                                   std::ios::binary | std::ios::trunc);
            if (!map_->is_open()) throw std::runtime_error("Invalid output map file");
        }
    } else if (!config.md5File.empty() || config.certificationCrc) {
        outputWanted_ = true;
    }
    if (outputWanted_ && !config.md5File.empty() && !compressed)
        outputSinks.sinks.push_back(std::make_unique<SinkCrop>(
            std::make_unique<YuvMd5Sink>(host::output_path(config.md5File), outputFourCC_)));
    if (outputWanted_ && config.certificationCrc)
        outputSinks.sinks.push_back(std::make_unique<SinkCrop>(
            CSCrcCalculator::Create(host::output_path("crc_certif_res.hex"))));
    outputBitDepth_ = config.outputBitDepth;
    // The cast makes -1 into 4294967295, in practice no limit, while 0 reports the count as
    // reached on the first picture.
    maxFrames_ = static_cast<uint32_t>(config.maxFrames);
    rawSinks.sinks.push_back(std::make_unique<StreamCrcSink>(host::output_path(config.crcFile)));
    if (!config.hdrFile.empty())
        hdr_ = std::make_shared<HDRWriter>(host::output_path(config.hdrFile));
}

void DisplayManager::ConfigureMainOutput() {
    // Safe to call at every resolution report: `mainConfigured_` keeps a second YUV sink from
    // writing each picture twice.
    if (!outputWanted_ || !yuvOpen_ || mainConfigured_) return;
    outputSinks.sinks.push_back(
        std::make_unique<SinkFilter>(1, std::make_unique<SinkUnCompFrame>(yuv_, outputFourCC_)));
    mainConfigured_ = true;
}

namespace {

// Frees the converted picture on every way out of `ProcessFrame`, also when cloning or a sink
// throws.
struct BufferDestroy {
    void operator()(AL_TBuffer* b) const { AL_Buffer_Destroy(b); }
};

// Lowest byte first: 0x3231564E gives "NV12".
std::string fourcc_text(TFourCC f) {
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += static_cast<char>((f >> (8 * i)) & 0xFF);
    return text;
}

// Every record of `from` but its pixel map (the converted picture has its own) is cloned onto
// `to`.
void CloneMetaData(const AL_TBuffer* from, AL_TBuffer* to) {
    const int count = AL_Buffer_GetMetaDataCount(from);
    for (int i = 0; i < count; ++i) {
        AL_TMetaData* meta = AL_Buffer_GetMetaDataAt(from, i);
        if (!meta) throw std::runtime_error("Metadata is NULL");
        if (meta->eType == AL_META_TYPE_PIXMAP) continue;
        // A record that cannot be cloned stops the conversion with an error instead of going
        // missing from the converted picture.
        if (!meta->MetaClone) throw std::runtime_error("Metadata type is not supported");
        AL_TMetaData* clone = AL_MetaData_Clone(meta);
        if (!clone) throw std::runtime_error("Clone of MetaData was not created!");
        // Until the add succeeds the clone belongs to this function, so it is destroyed before the
        // throw.
        if (!AL_Buffer_AddMetaData(to, clone)) {
            AL_MetaData_Destroy(clone);
            throw std::runtime_error("Cloned pMetaD did not get added!\n");
        }
    }
}

}  // namespace

void DisplayManager::ProcessFrame(AL_TBuffer* picture, const AL_TInfoDecode* info) {
    if (!picture || !info) return;
    const AL_TCropInfo& crop = info->tCrop;
    // Size without the cropped borders, used for the log line only: a height of 1088 with a bottom
    // crop of 8 gives 1080.
    const int width =
        info->tDim.iWidth - static_cast<int>(crop.uCropOffsetLeft + crop.uCropOffsetRight);
    const int height =
        info->tDim.iHeight - static_cast<int>(crop.uCropOffsetTop + crop.uCropOffsetBottom);
    // Both lines would come with every picture: the first, then one per period with a count.
    uint64_t count = 0;
    const bool report = frameLines_.note(now_ms(), &count);
    if (report)
        LogVerbose(7, "Display resolution: %dx%d%s\n", width, height,
                   repeat_suffix(count, "pictures").c_str());
    const TFourCC from = AL_PixMapBuffer_GetFourCC(picture);
    // Same format: the sinks get the decoder's own picture, without a copy.
    if (from == outputFourCC_) {
        WithCroppedView(picture, crop, [&] { outputSinks.ProcessFrame(picture); });
        return;
    }
    // Allocated at the full, uncropped size, because the crop is applied to the converted picture
    // only when the sinks are called.
    std::unique_ptr<AL_TBuffer, BufferDestroy> converted(
        AllocateDefaultYuvIOBuffer(AL_PixMapBuffer_GetDimension(picture), outputFourCC_));
    if (!converted) throw std::runtime_error("Couldn't allocate YuvBuffer");
    const AL_FConvertPicture convert = AL_GetConvertFunction(from, outputFourCC_);
    if (!convert) throw std::runtime_error("Couldn't convert buffer");
    convert(picture, converted.get());
    if (report)
        LogVerbose(7, "Software conversion done from %s to %s\n", fourcc_text(from).c_str(),
                   fourcc_text(outputFourCC_).c_str());
    CloneMetaData(picture, converted.get());
    AL_TBuffer* out = converted.get();
    WithCroppedView(out, crop, [&] { outputSinks.ProcessFrame(out); });
}

void DisplayManager::AnnounceSize(int width, int height) {
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    // Height in the upper 16 bits, width in the lower: 1920x1080 gives 0x04380780. A width of
    // 65536 or more would spill into the height.
    logic_windows::store_slot_word(channel_, 3, w + h * 65536u);
    WriteDecoderSizeRegisters(channel_, width, height, static_cast<uint32_t>(fps_));
}

// Polls the state word until the slot is free, then posts the picture. False means it was not
// posted, either because the slot refuses pictures or because a wait limit ran out; only the
// second case counts as a drop.
bool DisplayManager::hand_over(AL_TBuffer* picture, const std::function<bool()>& channel_open) {
    const uint32_t y = static_cast<uint32_t>(AL_Buffer_GetPhysicalAddress(picture));
    const uint32_t chroma_offset =
        static_cast<uint32_t>(AL_PixMapBuffer_GetPlaneOffset(picture, AL_PLANE_UV));
    if (counter_ == 0) {
        const AL_TDimension dim = AL_PixMapBuffer_GetDimension(picture);
        LogVerbose(7, "  iW iH Y_iPit UV_iPit Y_iOff UV_iOff: %d %d %d %d %d %d", dim.iWidth,
                   dim.iHeight, AL_PixMapBuffer_GetPlanePitch(picture, AL_PLANE_Y),
                   AL_PixMapBuffer_GetPlanePitch(picture, AL_PLANE_UV),
                   AL_PixMapBuffer_GetPlaneOffset(picture, AL_PLANE_Y), chroma_offset);
        // Clears the state while no picture has been counted. A 0xFFFF left by a run that reached
        // its count would otherwise make the loop below refuse the picture.
        logic_windows::store_slot_word(channel_, 0, 0);
    }
    if (counter_ <= 8) {
        LogVerbose(7, " pFrame_PAddr : %08x \n", y);
        LogVerbose(7, " pFrame_UV_PAddr : %08x \n", y + chroma_offset);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int polls = 1;; ++polls) {
        std::this_thread::sleep_for(std::chrono::microseconds(10));
        // Only the low four bits are the state. At 30 fps the word posted below is 0x1E0001, which
        // still reads as busy here.
        const uint32_t state = logic_windows::load_slot_word(channel_, 0) & 0xF;
        if (state == kSlotFree) {
            // Both addresses go in before the state word, which marks the slot as filled. In the
            // other order the logic could take the previous picture's addresses.
            logic_windows::store_slot_word(channel_, 1, y);
            logic_windows::store_slot_word(channel_, 2, y + chroma_offset);
            logic_windows::store_slot_word(channel_, 0,
                                           (static_cast<uint32_t>(fps_) << 16) + kSlotBusy);
            stalled_ = false;
            posted_ = true;
            return true;
        }
        if (state != kSlotBusy) return false;  // the slot takes no pictures: dropped, no message
        // The limits are checked on the first poll and then every 1000 polls, at least 10 ms
        // apart, so a wait can overrun its limit by about one such interval.
        if (polls == 1 || polls % 1000 == 0) {
            // A stopped channel still gets its last pictures to a logic that is taking them.
            const auto waited = std::chrono::steady_clock::now() - start;
            if (waited > std::chrono::milliseconds(g_slot_wait_ms.load())) break;
            // With `stalled_` set by the previous picture, a closed channel gives up on the first
            // poll, so stopping does not cost a full wait for each remaining picture.
            if (!channel_open() &&
                (stalled_ || waited > std::chrono::milliseconds(g_stopped_wait_ms.load())))
                break;
        }
    }
    ++dropped_;
    stalled_ = true;
    const auto now = std::chrono::steady_clock::now();
    // Drops between two lines are still counted, and the line gives the total so far, not the
    // number since the last line.
    if (now - lastDropLog_ >= kDropLogPeriod) {
        lastDropLog_ = now;
        LOG_I("decoder chId:%d: the logic took no picture for 1 s, %u picture(s) dropped", channel_,
              dropped_);
    }
    return false;
}

// Returns at once when nothing was posted. Any state other than busy ends the wait, and running
// out of time is not reported to the caller.
void DisplayManager::WaitLastTaken(std::chrono::milliseconds limit) {
    if (!posted_) return;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while ((logic_windows::load_slot_word(channel_, 0) & 0xF) == kSlotBusy &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

bool DisplayManager::PostFrameToFpga(AL_TBuffer* picture, const AL_TInfoDecode* info, int,
                                     bool* main_display, bool decoder_exists,
                                     const std::function<bool()>& channel_open) {
    *main_display = info->eOutputID == 1 || info->eOutputID == 2;
    bool count_reached = false;
    // `main_display` is already set here, so the caller can use it even when there is no decoder.
    if (!decoder_exists) return false;
    if (firstFrame_ > counter_) {
        if (*main_display) ++counter_;
    } else if (counter_ < maxFrames_) {
        if (!AL_Buffer_GetData(picture)) throw std::runtime_error("Data buffer is null");
        // The result is not used: a dropped picture still counts towards the maximum, so the limit
        // is on decoded pictures, not on those the logic took.
        hand_over(picture, channel_open);
        // Other outputs are handed over as well, but only main-display pictures advance the
        // counter and write HDR data.
        if (*main_display) {
            WriteHdr(picture);
            ++counter_;
        }
    } else if (*main_display) {
        ++counter_;
    }
    // Checked after counting: with a maximum of 3, the call for the third main-display picture
    // already returns true, and so does each later call that gets this far.
    if (counter_ >= maxFrames_) {
        count_reached = true;
        logic_windows::store_slot_word(channel_, 0, kCountReached);
    }
    return count_reached;
}

void DisplayManager::WriteHdr(AL_TBuffer* picture) {
    const auto* meta =
        reinterpret_cast<const AL_THDRMetaData*>(AL_Buffer_GetMetaData(picture, AL_META_TYPE_HDR));
    if (!meta) return;
    AL_THDRMetaData copy{};
    AL_HDRMetaData_Copy(meta, &copy);
    if (!hdr_) return;
    HDRSEIs record;
    record.bHasMDCV = copy.tHDRSEIs.bHasMDCV;
    record.tMDCV = copy.tHDRSEIs.tMDCV;
    record.bHasCLL = copy.tHDRSEIs.bHasCLL;
    record.tCLL = copy.tHDRSEIs.tCLL;
    hdr_->Write(copy.eColourDescription, copy.eTransferCharacteristics, copy.eColourMatrixCoeffs,
                record);
}

}  // namespace DECODER
