// Recording controller: the record settings of the seven record channels (the programme and six
// inputs), the choice of USB disk, start and stop of the channel recorders, the disk monitor, and
// the routing of every access unit and AAC frame to its channel's recorder.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/outputs/record/record_channel.h"
#include "mediacore/outputs/record/record_disk_probe.h"
#include "mediacore/outputs/record/record_start.h"

struct RecordChannelSettings {
    uint8_t enable = 0;
    int32_t width = 1920;
    int32_t height = 1080;
    int32_t fps = 60;
    int32_t bitrate = 8000;  // Kbit/s
};

class recorder {
  public:
    static constexpr int kChannels = 7;
    static constexpr uint64_t kMinFree = 524288000ull;  // more than this must be free

    static recorder& instance();

    int update(int chn, uint8_t enable, int width, int height, int fps, int bitrate);
    // Channel 0 from the common settings (picture size, frame rate, bit rate).
    int init_from_config();
    RecordChannelSettings get_channel_params(int chn);
    uint8_t is_channel_enabled(int chn);
    RecordStart start_record();
    void stop_record();
    int64_t record_time();
    // `clock`: the encoder's picture clock of the unit (null: stamped on arrival).
    int push_video(int chn, const uint8_t* data, int size, const UnitClock* clock = nullptr);
    int push_audio(int chn, const uint8_t* data, int size);

    // Not called by the engine. start_channel and toggle answer the start's code
    // (record_start_code), start_channel -1 for a channel out of range, toggle 0 for a stop.
    int start_channel(int chn);
    bool is_channel_recording(int chn);
    void check_all();
    int toggle();

    bool recording() const { return recording_ != 0; }
    // Why the last recording ended on its own: "record no space left", "record not find disk" or
    // "record write error"; kept until the next start.
    std::string end_reason();
    bool started() const { return started_ != 0; }
    std::string record_folder();

    // ---- seams for the start-up wiring and tests ----
    struct CommonVideo {
        int width, height, fps, bitrate;
    };
    void set_common_video_source(std::function<CommonVideo()> source);
    void set_disk_probe(std::function<std::vector<RecordDisk>()> probe);
    void set_uptime_source(std::function<int64_t()> uptime);
    // Monitor tick (1000 ms on the device).
    void set_monitor_tick_ms(int ms);
    // Drops every recorder and setting (tests).
    void reset_for_tests();

  private:
    recorder();
    void stop_locked();
    void monitor_thread(uint32_t run);
    // One monitor tick, cut short when the recording ends.
    void monitor_sleep();
    int64_t uptime();
    // The first write error of any recorder's current file (a negative AVERROR code), 0 for none.
    int first_write_error();
    void set_end_reason(const char* reason);

    std::unique_ptr<record_channel> channels_[kChannels];
    RecordChannelSettings settings_[kChannels];
    std::string record_folder_;
    std::string disk_path_;
    std::atomic<uint8_t> recording_{0};
    std::atomic<uint8_t> started_{0};
    std::atomic<int32_t> start_time_{0};
    uint32_t run_ = 0;  // counts the starts; under control_
    std::shared_ptr<std::thread> monitor_;

    std::mutex control_;       // start and stop, one at a time
    std::shared_mutex table_;  // the recorder table: shared for pushes and checks
    std::mutex settings_lock_;
    std::function<CommonVideo()> common_video_;
    std::function<std::vector<RecordDisk>()> probe_;
    std::function<int64_t()> uptime_;
    std::atomic<int> tick_ms_{1000};
    std::mutex monitor_mutex_;
    std::condition_variable monitor_wake_;  // the recording has ended
    std::mutex reason_lock_;
    std::string end_reason_;
};

// Free forms the command handlers call.
RecordStart start_record();
void stop_record();
