// Recorder of one record channel: a series of MP4 files, video held back until the first key
// unit, and a rollover to a new file at a key unit when the file grows too large or its writer
// keeps failing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "mediacore/outputs/record/record_start.h"
#include "mediacore/outputs/record/record_writer.h"

class record_channel {
  public:
    static constexpr uint64_t kRolloverSize = 0xF3333333ull;
    static constexpr int kMaxErrors = 120;

    record_channel() = default;
    ~record_channel() = default;
    record_channel(const record_channel&) = delete;
    record_channel& operator=(const record_channel&) = delete;

    // Started also when already recording.
    RecordStart start(int chn, int width, int height, int fps, const std::string& folder);
    int stop();
    // A stop asked at `ticks` (the unit clock) ends both tracks there: sound that comes later is
    // left out, and pictures taken before it still go in as the encoder gives them (after the
    // sound, long on a busy machine).
    void end_at(int64_t ticks);
    // Waits for the encoder's first picture taken after the end. Gives up at `deadline`, or once
    // no picture came for kPictureStallMs (an encoder that stopped); at once for a file without
    // pictures. True when that picture came: the file's pictures reach the end.
    bool wait_ended(std::chrono::steady_clock::time_point deadline);
    static constexpr int kPictureStallMs = 500;
    // Disk monitor: a new file when the current one is too large or has too many write errors.
    int check();
    void push_video(const uint8_t* data, int size, const UnitClock* clock = nullptr);
    void push_audio(const uint8_t* data, int size);
    bool is_error();
    // The current file's first write error (a negative AVERROR code), 0 while its writes go
    // through: the disk is full, gone or failing.
    int write_error();
    // Video units waiting for the current file's writer (a stop writes them first).
    int video_queued();

    bool recording() const { return recording_ != 0; }
    const std::string& file_path() const { return file_path_; }
    // The file being written, safe from any thread (a rollover may change it meanwhile); "" until
    // the first key unit, before which the file holds nothing.
    std::string current_file();
    // The last stop closed a file that never got a picture (it is not kept).
    bool ended_without_pictures() const { return ended_without_pictures_ != 0; }
    const std::string& channel_name() const { return channel_name_; }
    // Why the last start was refused as leaving the device root ("/run/media/... on its way is a
    // link"); empty otherwise.
    const std::string& refusal() const { return refusal_; }
    int channel() const { return channel_; }
    // How long the file the last stop closed plays, in milliseconds (0 for none).
    int64_t closed_ms() const { return closed_ms_; }

    // "%s/VID_%s_%4d%02d%02d_%02d%02d%02d.mp4" for a local time.
    static std::string file_name(const std::string& folder, const std::string& channel_name,
                                 const struct tm& local);
    static std::string channel_name_of(int chn);
    // Tests lower the rollover size.
    static void set_rollover_size(uint64_t bytes);

  private:
    void rollover();
    std::string new_file_name() const;

    int channel_ = 0;
    int width_ = 1920, height_ = 1080, fps_ = 60;
    std::string channel_name_;
    std::atomic<uint8_t> recording_{0};
    std::atomic<uint8_t> key_seen_{0};
    std::atomic<uint8_t> ended_without_pictures_{0};
    std::atomic<int64_t> closed_ms_{0};
    std::atomic<record_writer*> writer_{nullptr};
    std::string file_path_;
    std::string folder_;
    std::string refusal_;
    std::mutex mutex_;
    std::atomic<uint8_t> waiting_for_key_{0};
    std::atomic<uint8_t> switch_pending_{0};
    std::atomic<record_writer*> old_writer_{nullptr};
    std::atomic<int64_t> end_at_{0};        // unit clock ticks; 0 while no stop is asked
    std::atomic<int64_t> last_picture_{0};  // steady clock of the last picture's arrival
    std::mutex end_mutex_;
    std::condition_variable end_seen_;
    bool end_reached_ = false;  // under end_mutex_
};
