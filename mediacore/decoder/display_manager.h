// The hand-over of decoded pictures to the logic and the decoder's output files, one per channel
// run.
//
// `PostFrameToFpga` writes the picture's plane addresses and the state word into the channel's
// mailbox slot once the logic has taken the previous picture; the picture stays the decoder's (no
// copy). The wait polls every 10 us and ends when the logic takes the picture, when the slot says
// it takes none, after 1 s, or after 100 ms once the channel is no longer allocated (at once when
// the previous wait ran out too); a picture that could not be handed over is dropped and counted.
// Called on the decoder's thread under the run's context lock; `Configure` and the destructor run
// on the run's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "mediacore/decoder/decoder_command_line.h"
#include "mediacore/encoder/frame_sink.h"
#include "mediacore/encoder/hdr_file.h"
#include "platform/repeat_limit.h"
#include "platform/vcu/kit_decoder.h"

namespace DECODER {

class DisplayManager {
  public:
    // Longest wait for the logic to take a picture.
    static constexpr std::chrono::milliseconds kSlotWaitLimit{1000};
    // Longest wait once the channel has been stopped.
    static constexpr std::chrono::milliseconds kStoppedWaitLimit{100};
    // Replaces both limits (tests whose in-process logic may be starved on a loaded machine);
    // the constants above are the running system's.
    static void SetWaitLimits(std::chrono::milliseconds slot, std::chrono::milliseconds stopped);

    // Output files and sinks as the configuration asks; the YUV file is made (emptied) here.
    void Configure(const DecoderChannelConfig& config);
    // The YUV file sink, once, at the first resolution report.
    void ConfigureMainOutput();
    // Gives the picture's display area to the output sinks, converted in software into the
    // output FourCC when the picture has another (with copies of its meta-data records); a
    // conversion that cannot be made throws std::runtime_error. Pictures of a run go to the
    // logic, not here: the files stay empty unless a caller hands pictures over itself.
    void ProcessFrame(AL_TBuffer* picture, const AL_TInfoDecode* info);

    // Hands one picture over (or counts it); returns whether the maximum count is reached.
    // `channel_open` ends the wait for the slot when it says false.
    bool PostFrameToFpga(AL_TBuffer* picture, const AL_TInfoDecode* info, int bit_depth,
                         bool* main_display, bool decoder_exists,
                         const std::function<bool()>& channel_open);

    // Before the run frees its picture buffers: gives the logic up to `limit` to take the last
    // posted picture, so it never reads a buffer that is gone.
    void WaitLastTaken(std::chrono::milliseconds limit);

    // Word 3 of the slot, then the frame-rate and size registers of the channel.
    void AnnounceSize(int width, int height);

    uint32_t pictures() const { return counter_; }
    uint32_t dropped() const { return dropped_; }
    int32_t channel() const { return channel_; }
    int32_t fps() const { return fps_; }
    bool hdrWanted() const { return hdr_ != nullptr; }

    MultiSink outputSinks;
    MultiSink rawSinks;

  private:
    // True when the logic took the picture.
    bool hand_over(AL_TBuffer* picture, const std::function<bool()>& channel_open);
    // The picture's HDR metadata into the HDR file, when it carries some and one was asked for.
    void WriteHdr(AL_TBuffer* picture);

    int32_t outputBitDepth_ = -1;
    uint32_t counter_ = 0;
    uint32_t maxFrames_ = 0;
    uint32_t firstFrame_ = 0;
    uint32_t outputFourCC_ = 0;
    int32_t channel_ = 0;
    int32_t fps_ = 30;
    bool yuvOpen_ = false;
    bool outputWanted_ = false;
    bool mainConfigured_ = false;
    std::shared_ptr<std::ofstream> yuv_;
    std::shared_ptr<std::ofstream> map_;
    std::string yuvName_;
    std::shared_ptr<HDRWriter> hdr_;
    uint32_t dropped_ = 0;
    bool stalled_ = false;  // the last wait ran out: a stopped channel drops at once
    bool posted_ = false;   // a picture was handed over in this run
    std::chrono::steady_clock::time_point lastDropLog_{};
    RepeatLimit frameLines_{10000};  // ProcessFrame's per-picture lines
};

}  // namespace DECODER
