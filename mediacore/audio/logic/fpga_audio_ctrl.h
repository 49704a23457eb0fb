// Capture of the programme and input audio from the logic's capture FIFOs.
//
// One thread per capture channel (0 the programme, 1-4 the inputs IN1-IN4) drains its FIFO in
// bursts of at most 512 words, each right after its level read, and sleeps after each burst (2 ms
// at the least) until about a block has come in (capture_pace.h: some 60 passes a second where a
// 2 ms poll made 500). Such a sleep leaves the FIFO fuller, so it needs a thread that is woken on
// time: without real-time priority the thread looks every 2 ms instead, where a wake some 30 ms
// late still loses no sound. The thread cuts the samples into blocks
// of 1024 stereo frames (512 words), encodes each block as AAC (48 kHz stereo) and hands the frame
// to the installed outputs (output_registry.h) in their order: channel c to record channel c,
// channel 0 also to the RTMP push, the NDI outputs and the RTSP output. While the programme is
// muted a fixed silent frame takes the place of every programme frame.
//
// A data word equal to the level word read at the start of the burst is discarded and one more is
// read in its place: the logic may rely on that rule.
//
// Threads: channel 0 runs from start-up for the life of the engine; channels 1-4 are started and
// stopped by the record command on the engine's command thread (a start stops and joins first).
// Each capture thread owns its encoder and buffers; the outputs' writes are thread-safe queues.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "mediacore/audio/logic/capture_pace.h"

constexpr int kCaptureChannelCount = 5;
constexpr int kCaptureBlockBytes = 4096;
// An AAC frame of silence, 48 kHz stereo.
constexpr uint8_t kSilentAacFrame[6] = {0x21, 0x10, 0x04, 0x60, 0x8C, 0x1C};

// What the capture asks around it; the default table reads the channel plan and the common
// settings. The frames themselves go to the output registry.
struct CaptureReceivers {
    std::function<bool(int channel)> record_channel_enabled;
    std::function<bool()> audio_mute;
    // Sees every complete PCM block before it is encoded (tests; unset in the engine).
    std::function<void(int channel, const uint8_t* pcm, int length)> block_tap;
    // The monotonic clock (microseconds) and the sleep of the capture threads; unset: the steady
    // clock and a real sleep (tests run the threads on a virtual clock).
    std::function<int64_t()> clock_us;
    std::function<void(int64_t us)> sleep_us;
    // Asks real-time priority for the calling capture thread; true when it has it. Unset: the
    // host's request.
    std::function<bool()> real_time;
};

// Appends one FIFO word as two stereo frames (bits 63-32 first), little-endian 16-bit PCM.
void capture_append_word(uint8_t* out, uint64_t word);
CaptureReceivers capture_receivers_default();

class fpga_audio_ctrl {
  public:
    // The one object, created on first use; never deleted.
    static fpga_audio_ctrl* instance();

    explicit fpga_audio_ctrl(CaptureReceivers receivers = capture_receivers_default());
    // Stops every channel and joins its thread.
    ~fpga_audio_ctrl();
    fpga_audio_ctrl(const fpga_audio_ctrl&) = delete;
    fpga_audio_ctrl& operator=(const fpga_audio_ctrl&) = delete;

    // Starts capturing the programme audio (channel 0); 0.
    int start_program_channel();
    // Stops the input channels, then starts those (1-4) whose record channel is enabled.
    void start_input_channels();
    // Stops the input channels and waits for their threads.
    void stop_input_channels();

    bool running(int channel) const;

  private:
    void start_channel(int channel);
    void stop_channel(int channel);
    void capture_thread(int channel);
    void hand_over(int channel, const uint8_t* frame, int length, uint64_t* frames);

    CaptureReceivers receivers_;
    std::atomic<uint8_t> running_[kCaptureChannelCount] = {};
    std::thread threads_[kCaptureChannelCount];
};
