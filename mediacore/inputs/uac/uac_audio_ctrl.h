// USB microphone capture for the USB camera inputs.
//
// While `enabled` (written by the camera command with `input_index`), the monitor thread looks for
// USB capture cards every 5 s ("/proc/asound/card0-7" below the device root) and runs one capture
// thread on the first card found: 16-bit PCM is read 1024 frames at a time, converted to 48 kHz
// stereo when the card delivers another format, cut into 4096-byte blocks (what is left waits for
// the next read), and each block is handed to the input's playback queue and AAC-encoded for the
// input's record channel (5 for input 0, 6 for input 1). A card whose reads fail 100 times in a
// row is closed at the next pass and opened again 5 s later. With two cards the first (slot 0) is
// captured and the other only logged.
//
// Threads: the monitor (start; "uac-monitor": one wake a period, and a stop ends its pause at once)
// and the capture thread it owns ("uac-capture", at real-time priority where the system grants it:
// the card's buffer holds some 90 ms); the command thread writes `enabled` and
// `input_index`. The sinks are set before start.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "mediacore/runtime/stop_signal.h"

struct UacAudioSinks {
    // The playback queue of an input (48 kHz stereo 16-bit, 4096-byte blocks).
    std::function<void(int input, const uint8_t* pcm, int length)> push_pcm;
    // A record channel (5 or 6) and one AAC frame.
    std::function<int(int channel, const uint8_t* aac, int length)> push_audio;
};

struct UacCardFormat {
    int channels = 2;
    int rate = 48000;
};

class uac_audio_ctrl {
  public:
    // The one object of the engine, created on first use; never deleted.
    static uac_audio_ctrl* instance();

    uac_audio_ctrl();
    ~uac_audio_ctrl();  // stops both threads
    uac_audio_ctrl(const uac_audio_ctrl&) = delete;
    uac_audio_ctrl& operator=(const uac_audio_ctrl&) = delete;

    // Starts the monitor thread; 0 (-1 when it already runs).
    int start();
    // Ends the monitor and any capture (the engine never stops it).
    void stop();

    // Started from the monitor: ends a running capture (or waits 1 s), then captures the card.
    void capture_start(int card);
    // Ends the running capture.
    void capture_stop();

    // Written by the camera command.
    std::atomic<uint8_t> enabled{0};
    std::atomic<int32_t> input_index{0};
    std::atomic<uint8_t> capture_running{0};
    std::atomic<uint8_t> restart_request{0};

    // Where the audio goes; the default sends AAC to the recorder and PCM nowhere.
    void set_sinks(const UacAudioSinks& sinks);
    // The pause between monitor passes (5 s; tests shorten it).
    void set_monitor_period(std::chrono::milliseconds period) { period_ = period; }
    // The card the capture thread works on (-1 none), for tests and the tool.
    int capture_card() const { return capture_card_; }
    // Reads made by the current (or last) capture, successful or not.
    int capture_reads() const { return reads_; }

    // One capture on the caller's thread until capture_running clears (the capture thread's body).
    void capture_thread(int card);

  private:
    void monitor_thread();
    void release_all();
    void deliver(const uint8_t* block, int length);

    std::thread monitor_;
    std::thread capture_;
    StopSignal monitor_run_;
    std::chrono::milliseconds period_{5000};
    int kept_[2] = {-1, -1};
    std::atomic<int> capture_card_{-1};
    std::atomic<int> reads_{0};
    std::mutex sinks_lock_;
    UacAudioSinks sinks_;
};

// The first two USB capture cards of 0-7 in card order (-1 when absent); returns how many exist.
int uac_audio_scan(int cards[2]);
// The channel count and rate of a card's stream file, defaults where it says nothing.
UacCardFormat uac_audio_format(int card);
// The same over the file's text: the first "Channels:" and "Rates:" followed by a number.
UacCardFormat uac_audio_format_of(const std::string& stream_text);
