// Feeding a clip file to a decode channel as the NDI and camera inputs do: the clip is cut into
// access units, the channel is allocated in a `QueueFeed`, and once the channel's input thread is
// ready the units are queued at a given rate; after the last one the channel is stopped, which
// makes the decoder application finish.
//
// For the decode_clip tool, the decoder tests and the benchmark. `ClipFeeder` runs its own thread;
// `wait` joins it.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/decoder/decode_feed.h"

// The access units of an Annex B file (H.264 unless `hevc`), each without a leading access-unit
// delimiter; empty when it cannot be read.
std::vector<AccessUnit> split_clip(const std::string& path, bool hevc);

// The decoder application's argument vector for a channel, as the controller builds it.
std::vector<std::string> channel_arguments(int width, int height, int level, int channel, int fps);

class ClipFeeder {
  public:
    ~ClipFeeder();
    // `units_per_second` <= 0: as fast as the queue takes them. `stop_at_end`: stop the channel
    // once every unit is queued and the queue has drained.
    // `max_queued` > 0: a unit waits while that many are queued (a source that keeps pace with
    // the decoder, so the input never has to catch up).
    void start(QueueFeed* feed, int channel, std::vector<AccessUnit> units, double units_per_second,
               bool stop_at_end = true, int max_queued = 0);
    void wait();
    // Ends the feeding early and stops the channel.
    void cancel();
    size_t queued() const { return queued_; }

  private:
    void run();

    QueueFeed* feed_ = nullptr;
    int channel_ = 0;
    std::vector<AccessUnit> units_;
    double rate_ = 0;
    bool stop_at_end_ = true;
    int max_queued_ = 0;
    std::atomic<bool> cancel_{false};
    std::atomic<size_t> queued_{0};
    std::thread thread_;
};
