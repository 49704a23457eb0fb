// Recording controller: the choice of USB disk, start and stop of the channel recorders of the
// seven record channels (the programme and six inputs) as the channel plan enables them, the disk
// monitor, and the routing of every access unit and AAC frame to its channel's recorder.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/outputs/h264/channel_plan.h"
#include "mediacore/outputs/record/record_channel.h"
#include "mediacore/outputs/record/record_disk_probe.h"
#include "mediacore/outputs/record/record_start.h"

class recorder {
  public:
    static constexpr int kChannels = channel_plan::kChannels;
    static constexpr uint64_t kMinFree = 524288000ull;  // more than this must be free
    // The longest a stop waits for the pictures taken before it to leave the encoder.
    static constexpr int kEndWaitMs = 1000;

    static recorder& instance();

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
    // The file channel `chn` writes now; "" when it records nothing.
    std::string channel_file(int chn);
    void check_all();
    int toggle();

    bool recording() const { return recording_ != 0; }
    // Why the last recording ended on its own: "record no space left", "record not find disk" or
    // "record write error" (also "record not find disk" for a stop that came after its disk went
    // away), or "nothing recorded: stopped before the first key picture" for a stop that left no
    // file
    // ("nothing recorded on IN2, IN4: ..." when only some channels); kept until the next start.
    std::string end_reason();
    bool started() const { return started_ != 0; }
    // How long the programme's file (channel 0) the last stop closed plays, in milliseconds: what
    // the file holds, not the time since the start request; 0 when it kept none.
    int64_t closed_file_ms() const { return closed_file_ms_; }
    std::string record_folder();
    // Why the last start was refused as leaving the device root ("/run/media/udisk-sda1/pemo-dax
    // on its way is a link"); empty when it was not.
    std::string start_refusal();

    // ---- seams for the start-up wiring and tests ----
    void set_disk_probe(std::function<std::vector<RecordDisk>()> probe);
    void set_uptime_source(std::function<int64_t()> uptime);
    // Monitor tick (1000 ms on the device).
    void set_monitor_tick_ms(int ms);
    // Drops every recorder and puts the channel plan back to its defaults (tests).
    void reset_for_tests();

  private:
    recorder();
    void stop_locked();
    // Ends every file where the stop was asked (see record_channel::end_at).
    void end_files_now();
    void monitor_thread(uint32_t run);
    // One monitor tick, cut short when the recording ends.
    void monitor_sleep();
    int64_t uptime();
    // The first write error of any recorder's current file (a negative AVERROR code), 0 for none.
    int first_write_error();
    void set_end_reason(const char* reason);
    // Says which of the channels just stopped kept no file.
    void note_channels_without_pictures(
        const std::vector<std::unique_ptr<record_channel>>& stopped);
    // The disk the recording writes to, as the probe finds it now; nothing when it is gone.
    std::optional<RecordDisk> our_disk();

    std::unique_ptr<record_channel> channels_[kChannels];
    std::string record_folder_;
    std::string disk_path_;
    std::atomic<uint8_t> recording_{0};
    std::atomic<uint8_t> started_{0};
    std::atomic<int32_t> start_time_{0};
    std::atomic<int64_t> closed_file_ms_{0};
    uint32_t run_ = 0;  // counts the starts; under control_
    std::shared_ptr<std::thread> monitor_;

    std::mutex control_;       // start and stop, one at a time
    std::shared_mutex table_;  // the recorder table: shared for pushes and checks
    std::mutex settings_lock_;
    std::function<std::vector<RecordDisk>()> probe_;
    std::function<int64_t()> uptime_;
    std::atomic<int> tick_ms_{1000};
    std::mutex monitor_mutex_;
    std::condition_variable monitor_wake_;  // the recording has ended
    std::mutex reason_lock_;
    std::string end_reason_;
    std::string start_refusal_;  // under reason_lock_
};

// Free forms the command handlers call.
RecordStart start_record();
void stop_record();
