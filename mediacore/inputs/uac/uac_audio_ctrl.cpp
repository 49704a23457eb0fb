/*
 * Follows the USB capture cards as they come and go and turns their sound into fixed blocks for
 * playback and recording. The monitor thread compares each scan with kept_ and starts, replaces or
 * ends the capture thread. That thread reads PCM, converts it where needed, collects it in carry
 * and calls deliver for each whole block. Control runs through two atomics: capture_running ends
 * the capture loop, and restart_request is how a failing capture asks the monitor for a restart.
 */
#include "mediacore/inputs/uac/uac_audio_ctrl.h"

#include <pthread.h>

#include <cstring>
#include <vector>

#include "mediacore/audio/aac_encoder.h"
#include "mediacore/audio/audio_resample.h"
#include "mediacore/outputs/record/recorder.h"
#include "mediacore/runtime/logger.h"
#include "platform/realtime.h"
#include "platform/thread_start.h"
#include "platform/tinyalsa/asoundlib.h"

namespace {

constexpr unsigned kPeriodFrames = 1024;
constexpr unsigned kPeriods = 4;
constexpr int kBlockBytes = 4096;  // one AAC input frame of 48 kHz stereo 16-bit
constexpr int kAacOutBytes = 10240;
// With the 30 ms pause after each failed read, 100 failures in a row take about 3 s or more before
// a restart is asked for.
constexpr int kFailuresBeforeRestart = 100;
constexpr int kReadsPerLog = 100;
constexpr int kRecordChannelOfInput[2] = {5, 6};
// Channel counts and rates a capture is opened with at most; a stream file saying more is wrong.
constexpr int kMaxChannels = 32;
constexpr int kMaxRate = 768000;

// One encoder per input, created on the first block and kept for the life of the engine.
std::mutex g_encoders_lock;
aacenc_handle* g_encoders[2] = {nullptr, nullptr};

}  // namespace

uac_audio_ctrl* uac_audio_ctrl::instance() {
    static uac_audio_ctrl* const object = new uac_audio_ctrl();
    return object;
}

uac_audio_ctrl::uac_audio_ctrl() {
    sinks_.push_audio = [](int channel, const uint8_t* aac, int length) {
        return recorder::instance().push_audio(channel, aac, length);
    };
}

uac_audio_ctrl::~uac_audio_ctrl() {
    stop();
}

// Replaces both sinks at once: a table that sets only push_pcm also removes the default recorder
// sink. A block already in deliver finishes with the copy it took.
void uac_audio_ctrl::set_sinks(const UacAudioSinks& sinks) {
    std::lock_guard<std::mutex> hold(sinks_lock_);
    sinks_ = sinks;
}

int uac_audio_ctrl::start() {
    if (!monitor_run_.start()) return -1;
    monitor_ = host::thread_start(&uac_audio_ctrl::monitor_thread, this);
    if (!monitor_.joinable()) {
        // Undoes the start of the signal, so that a later start() is not refused as already
        // running.
        monitor_run_.stop();
        return -1;
    }
    return 0;
}

// The monitor is joined first because it is the one that starts captures; once it is gone, nothing
// there can start another behind capture_stop.
void uac_audio_ctrl::stop() {
    monitor_run_.stop();
    if (monitor_.joinable()) monitor_.join();
    capture_stop();
}

// The flag is cleared before the join, or the capture loop would not end, and raised before the
// new thread starts, or that thread could see 0 and leave at once. The old thread must be joined
// before capture_ is assigned, since assigning over a joinable std::thread terminates the process.
// After a capture_stop nothing is left to join, so a reinit takes the 1 s wait.
void uac_audio_ctrl::capture_start(int card) {
    capture_running = 0;
    if (capture_.joinable())
        capture_.join();
    else
        std::this_thread::sleep_for(std::chrono::seconds(1));
    capture_running = 1;
    capture_ = host::thread_start(&uac_audio_ctrl::capture_thread, this, card);
    if (!capture_.joinable()) capture_running = 0;
}

void uac_audio_ctrl::capture_stop() {
    capture_running = 0;
    if (capture_.joinable()) capture_.join();
}

// Forgets the cards as well as ending the capture, so the next comparison treats a card that is
// still present as new.
void uac_audio_ctrl::release_all() {
    for (int slot = 0; slot < 2; ++slot) {
        if (kept_[slot] < 0) continue;
        LOG_I("free %d usb_audio_dev card:%d", slot, kept_[slot]);
        capture_stop();
        kept_[slot] = -1;
    }
}

void uac_audio_ctrl::monitor_thread() {
    pthread_setname_np(pthread_self(), "uac-monitor");
    while (monitor_run_.running()) {
        if (enabled) {
            int cards[2];
            const int found = uac_audio_scan(cards);
            // Reads and clears the request in one step. With kept_ back at -1, a card found by
            // this same scan takes the init branch below and is reopened in this pass.
            if (restart_request.exchange(0)) release_all();
            if (found == 0) {
                release_all();
            } else {
                // Slots follow card order, not a fixed device. If cards 1 and 2 are known and card
                // 1 is unplugged, the scan gives 2 and -1: slot 0 is reinitialised on card 2 and
                // slot 1 is logged as free.
                for (int slot = 0; slot < 2; ++slot) {
                    const int c = cards[slot], k = kept_[slot];
                    if (c == k) continue;
                    if (slot == 1) {
                        // One capture thread serves the inputs: the second card is only noted.
                        LOG_I("%s %d usb_audio_dev, card:%d (not captured)",
                              c < 0 ? "free" : "found", slot, c < 0 ? k : c);
                    } else if (c < 0) {
                        LOG_I("free %d usb_audio_dev card:%d", slot, k);
                        capture_stop();
                    } else if (k < 0) {
                        LOG_I("init %d usb_audio_dev, card:%d", slot, c);
                        capture_start(c);
                    } else {
                        LOG_I("reinit %d usb_audio_dev, card:%d", slot, c);
                        capture_stop();
                        capture_start(c);
                    }
                    kept_[slot] = c;
                }
            }
        } else {
            restart_request = 0;
            release_all();
        }
        // One wake a period; stop() ends the pause at once.
        monitor_run_.wait_for(period_);
    }
    release_all();
}

// The input is read for each block, so a changed input_index takes effect from the next one. The
// sinks are copied so that they run without sinks_lock_; the AAC sink still runs under
// g_encoders_lock, the PCM sink after it is released.
void uac_audio_ctrl::deliver(const uint8_t* block, int length) {
    const int input = input_index ? 1 : 0;
    UacAudioSinks sinks;
    {
        std::lock_guard<std::mutex> hold(sinks_lock_);
        sinks = sinks_;
    }
    {
        std::lock_guard<std::mutex> hold(g_encoders_lock);
        aacenc_handle*& encoder = g_encoders[input];
        if (!encoder) {
            encoder = aacenc_init(48000, 2, 1);  // this block is not encoded
        } else {
            uint8_t aac[kAacOutBytes];
            memset(aac, 0, sizeof aac);
            const int bytes = aacenc_encode(encoder, block, length, aac);
            if (bytes > 0 && sinks.push_audio)
                sinks.push_audio(kRecordChannelOfInput[input], aac, bytes);
        }
    }
    if (sinks.push_pcm) sinks.push_pcm(input, block, length);
}

void uac_audio_ctrl::capture_thread(int card) {
    pthread_setname_np(pthread_self(), "uac-capture");
    capture_card_ = card;
    reads_ = 0;
    UacCardFormat format = uac_audio_format(card);
    if (format.channels > kMaxChannels) format.channels = kMaxChannels;
    if (format.rate > kMaxRate) format.rate = kMaxRate;
    AudioResampleHandle* resampler = nullptr;
    if (format.channels != 2 || format.rate != 48000)
        AudioResample_Init(&resampler, uint8_t(format.channels), format.rate, 1, 2, 48000, 1);

    pcm_config config{};
    config.channels = unsigned(format.channels);
    config.rate = unsigned(format.rate);
    config.period_size = kPeriodFrames;
    config.period_count = kPeriods;
    config.format = PCM_FORMAT_S16_LE;
    pcm* device = pcm_open(unsigned(card), 0, PCM_IN, &config);
    // pcm_open reports a failure through the handle it returns, so the handle is tested for
    // readiness rather than for null.
    if (!pcm_is_ready(device)) {
        LOG_I("start card:%d error, channel:%d, sample_rate:%d", card, format.channels,
              format.rate);
    } else {
        LOG_I("start card:%d ok, channel:%d, sample_rate:%d", card, format.channels, format.rate);
        // The card's buffer holds 4 periods, some 90 ms: a reader later than that loses sound.
        if (!host::realtime_priority_request())
            LOG_I("card:%d: no real-time priority: sound may be lost under load", card);
        std::vector<uint8_t> frames(size_t(kPeriodFrames) * format.channels * 2);
        std::vector<uint8_t> converted(64 * 1024);
        // Converted sound short of a whole block waits here for the next read.
        std::vector<uint8_t> carry;
        int failures = 0;
        // One request per capture: after the monitor has taken it, further failures while this
        // thread is being stopped must not raise a second restart.
        bool restart_asked = false;
        while (capture_running) {
            const int got = pcm_readi(device, frames.data(), kPeriodFrames);
            if (++reads_ % kReadsPerLog == 0) LOG_I("uvc audio frames:%d", got);
            if (got <= 0) {
                // Only failures in a row restart the card; a rare one now and then does not.
                if (++failures >= kFailuresBeforeRestart && !restart_asked) {
                    restart_request = 1;
                    restart_asked = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                continue;
            }
            failures = 0;
            const uint8_t* block = frames.data();
            int length = got * format.channels * 2;
            if (resampler) {
                int out = 0;
                if (!AudioResample_Convert(resampler, frames.data(), length, converted.data(), &out,
                                           int(converted.size())))
                    out = 0;
                block = converted.data();
                length = out;
            }
            // A read rarely converts to whole blocks. At 32 kHz, 1024 frames nominally become
            // 1536, or 6144 bytes: one block goes out and 2048 bytes stay; the next read makes
            // 8192, two blocks. The delivered bytes are erased once, after the loop, so less than
            // a block remains.
            carry.insert(carry.end(), block, block + length);
            size_t at = 0;
            for (; carry.size() - at >= size_t(kBlockBytes); at += kBlockBytes)
                deliver(carry.data() + at, kBlockBytes);
            carry.erase(carry.begin(), carry.begin() + long(at));
        }
    }
    pcm_close(device);
    AudioResample_Uninit(&resampler);
    LOG_I("start card:%d exit", card);
    capture_card_ = -1;
}
