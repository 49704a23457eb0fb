#include "mediacore/audio/logic/fpga_audio_ctrl.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/time_util.h"
#include "mediacore/audio/aac_encoder.h"
#include "mediacore/audio/logic/fpga_audio_regs.h"
#include "mediacore/outputs/h264/channel_plan.h"
#include "mediacore/outputs/h264/output_registry.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/runtime/log_repeat.h"
#include "mediacore/runtime/logger.h"
#include "platform/realtime.h"
#include "platform/thread_start.h"

namespace {

constexpr int kOutputBytes = 1 << 20;
constexpr int kPcmBufferBytes = 10240;

int64_t steady_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleep_for_us(int64_t us) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void put_frame(uint8_t* out, uint32_t frame) {
    // One stereo frame: left sample in the low half, little-endian bytes.
    out[0] = static_cast<uint8_t>(frame);
    out[1] = static_cast<uint8_t>(frame >> 8);
    out[2] = static_cast<uint8_t>(frame >> 16);
    out[3] = static_cast<uint8_t>(frame >> 24);
}

// An empty FIFO is normal between the logic's bursts: noted the first time, then at most once per
// 10 s with the number of empty polls.
class EmptyNotes {
  public:
    explicit EmptyNotes(int channel) : channel_(channel) {}
    void empty() {
        uint64_t count = 0;
        if (!repeat_.due(now_ms(), count)) return;
        if (count == 1)
            LOG_I("audio num=0 chn:%d", channel_);
        else
            LOG_I("audio num=0 chn:%d, %llu empty polls since the last note", channel_,
                  static_cast<unsigned long long>(count));
    }

  private:
    int channel_;
    LogRepeat repeat_;
};

// A look that comes well after its sleep should have ended: noted when it starts, then at most
// once per 10 s with the number of late looks.
class LateWakeNotes {
  public:
    explicit LateWakeNotes(int channel) : channel_(channel) {}
    void late(int64_t late_us) {
        uint64_t count = 0;
        if (!repeat_.due(now_ms(), count)) return;
        const long long ms = static_cast<long long>(late_us / 1000);
        if (count == 1)
            LOG_I("fpga audio capture chn:%d: woke %lld ms late", channel_, ms);
        else
            LOG_I(
                "fpga audio capture chn:%d: woke %lld ms late, %llu late wakes since the last note",
                channel_, ms, static_cast<unsigned long long>(count));
    }

  private:
    int channel_;
    LogRepeat repeat_;
};

}  // namespace

void capture_append_word(uint8_t* out, uint64_t word) {
    put_frame(out, static_cast<uint32_t>(word >> 32));
    put_frame(out + 4, static_cast<uint32_t>(word));
}

CaptureReceivers capture_receivers_default() {
    CaptureReceivers r;
    r.record_channel_enabled = [](int channel) {
        return channel_plan::instance().enabled(channel);
    };
    r.audio_mute = [] { return config_ctrl::instance()->cfg_common.audio_mute.load(); };
    return r;
}

fpga_audio_ctrl* fpga_audio_ctrl::instance() {
    static fpga_audio_ctrl* const object = new fpga_audio_ctrl();
    return object;
}

fpga_audio_ctrl::fpga_audio_ctrl(CaptureReceivers receivers) : receivers_(std::move(receivers)) {}

fpga_audio_ctrl::~fpga_audio_ctrl() {
    for (int c = 0; c < kCaptureChannelCount; ++c)
        stop_channel(c);
}

bool fpga_audio_ctrl::running(int channel) const {
    return channel >= 0 && channel < kCaptureChannelCount && running_[channel].load();
}

void fpga_audio_ctrl::start_channel(int channel) {
    if (threads_[channel].joinable()) return;
    running_[channel] = 1;
    threads_[channel] = host::thread_start(&fpga_audio_ctrl::capture_thread, this, channel);
    if (!threads_[channel].joinable()) {
        LOG_I("fpga audio capture chn:%d: no thread", channel);
        running_[channel] = 0;
    }
}

void fpga_audio_ctrl::stop_channel(int channel) {
    running_[channel] = 0;
    if (threads_[channel].joinable()) threads_[channel].join();
}

int fpga_audio_ctrl::start_program_channel() {
    start_channel(0);
    return 0;
}

void fpga_audio_ctrl::start_input_channels() {
    stop_input_channels();
    for (int c = 1; c < kCaptureChannelCount; ++c)
        if (receivers_.record_channel_enabled && receivers_.record_channel_enabled(c))
            start_channel(c);
}

void fpga_audio_ctrl::stop_input_channels() {
    for (int c = 1; c < kCaptureChannelCount; ++c)
        stop_channel(c);
}

void fpga_audio_ctrl::hand_over(int channel, const uint8_t* frame, int length, uint64_t* frames) {
    ++*frames;
    // The mute switch is read for every frame, so it takes effect at the next one; it silences
    // the programme only.
    if (channel == 0 && receivers_.audio_mute && receivers_.audio_mute()) {
        frame = kSilentAacFrame;
        length = sizeof kSilentAacFrame;
    }
    if (length <= 0) return;
    output_registry_write_audio(OutputAudio{channel, frame, length});
}

void fpga_audio_ctrl::capture_thread(int channel) {
    char name[16];
    std::snprintf(name, sizeof name, "audio-cap%d", channel);
    pthread_setname_np(pthread_self(), name);
    LOG_I("fpga audio capture chn:%d start", channel);
    // The logic's FIFO holds little: a capture thread that waits behind a busy machine loses
    // sound, which the counted audio clocks of the outputs turn into a gap later on.
    const bool real_time =
        receivers_.real_time ? receivers_.real_time() : host::realtime_priority_request();
    if (!real_time)
        LOG_I(
            "fpga audio capture chn:%d: no real-time priority: the FIFO is read every 2 ms, and "
            "sound may be lost under load",
            channel);
    const std::function<int64_t()> clock = receivers_.clock_us ? receivers_.clock_us : steady_us;
    const std::function<void(int64_t)> sleep =
        receivers_.sleep_us ? receivers_.sleep_us : sleep_for_us;
    LateWakeNotes late_notes(channel);
    int64_t look_due_us = -1;  // when the last sleep should have ended
    // A paced sleep leaves up to a burst in the FIFO; only a thread woken on time may take it.
    const auto sleep_until_next_look = [&](const CapturePass& pass) {
        const int64_t now = clock();
        const int64_t us = real_time ? capture_pace_sleep_us(pass, now) : kCaptureStepUs;
        look_due_us = now + us;
        sleep(us);
    };
    aacenc_handle* encoder = aacenc_init(48000, 2, 1);
    std::vector<uint8_t> pcm(kPcmBufferBytes);
    std::vector<uint8_t> out(kOutputBytes);
    int block_words = 0;
    uint64_t frames = 0;
    EmptyNotes notes(channel);
    LogRepeat overfull;
    LogRepeat frame_notes;
    fpga_capture_start(channel);

    while (running_[channel].load()) {
        const uint64_t level_word = fpga_capture_level(channel);
        CapturePass pass;
        pass.level_at_us = clock();
        if (look_due_us >= 0 && pass.level_at_us - look_due_us > kCaptureLateWakeUs)
            late_notes.late(pass.level_at_us - look_due_us);
        pass.level = static_cast<int>(level_word & 0xFFFF);
        int n = pass.level;
        if (n == 0) {
            notes.empty();
            // Nothing to read: the next look is when a burst's worth is due.
            pass.block_words = block_words;
            sleep_until_next_look(pass);
            continue;
        }
        if (n > kCaptureBlockWords) {
            uint64_t count = 0;
            if (overfull.due(now_ms(), count)) {
                if (count == 1)
                    LOG_I("audio num>512 chn:%d", channel);
                else
                    LOG_I("audio num>512 chn:%d (%llu times since the last note)", channel,
                          static_cast<unsigned long long>(count));
            }
            n = kCaptureBlockWords;
        }
        // A word equal to the level word is not audio; it is skipped and one more word read.
        // The extra reads are bounded so that a FIFO answering only that word cannot hold the
        // thread.
        int taken = 0, skipped = 0;
        while (taken < n && skipped <= n) {
            const uint64_t word = fpga_capture_data(channel);
            if (word == level_word) {
                ++skipped;
                continue;
            }
            ++taken;
            capture_append_word(pcm.data() + 8 * block_words, word);
            if (++block_words == kCaptureBlockWords) {
                if (receivers_.block_tap)
                    receivers_.block_tap(channel, pcm.data(), kCaptureBlockBytes);
                std::memset(out.data(), 0, 10240);
                const int length =
                    aacenc_encode(encoder, pcm.data(), kCaptureBlockBytes, out.data());
                hand_over(channel, out.data(), length, &frames);
                // A running channel shows itself now and then, not every 200 frames.
                uint64_t count = 0;
                if (frame_notes.due(now_ms(), count))
                    LOG_I("fpga audio capture chn:%d, aac_data_out_len:%d, frames:%llu", channel,
                          length, static_cast<unsigned long long>(frames));
                block_words = 0;
            }
        }
        // The pass's sleep comes after its burst, so the words are read as soon as the level is
        // known and the FIFO holds no more than the level says; the logic gives no event, so the
        // thread sleeps until about a block has come in (2 ms without real-time priority).
        pass.taken = taken;
        pass.block_words = block_words;
        sleep_until_next_look(pass);
    }
    LOG_I("fpga audio capture chn:%d exit", channel);
    aacenc_close(encoder);
}
