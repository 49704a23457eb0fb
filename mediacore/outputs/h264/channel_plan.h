// The record settings of the seven record channels (video id 0 the programme, 1-6 the inputs):
// which channels record, and at what picture size, frame rate and bit rate. The command thread
// writes it (the panel's record settings); the encoder reads it when it sets up its channels, the
// audio capture when it starts the input channels, the recorder when it opens its files.
//
// Thread-safe; each read answers one whole channel's settings as written by one update.
#pragma once

#include <cstdint>
#include <mutex>

struct RecordChannelSettings {
    uint8_t enable = 0;
    int32_t width = 1920;
    int32_t height = 1080;
    int32_t fps = 60;
    int32_t bitrate = 8000;  // Kbit/s
};

class channel_plan {
  public:
    static constexpr int kChannels = 7;

    static channel_plan& instance();

    // A channel out of range is ignored.
    void update(int chn, const RecordChannelSettings& settings);
    // A channel out of range answers all zeros (not enabled).
    RecordChannelSettings get(int chn);
    bool enabled(int chn) { return get(chn).enable != 0; }
    // Every channel back to the defaults (tests).
    void reset();

  private:
    channel_plan() = default;

    std::mutex lock_;
    RecordChannelSettings settings_[kChannels];
};
