/*
 * Cuts a clip file into access units and plays them into a decode channel from a thread of its
 * own. split_clip produces the units, start takes them over and allocates the channel, and run
 * queues them at the wanted pace. Each waiting loop in run tests the cancel flag, so cancel
 * followed by wait brings the thread to an end.
 */
#include "mediacore/decoder/clip_feeder.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "mediacore/decoder/input_loader.h"
#include "mediacore/decoder/unit_delimiter.h"
#include "platform/thread_start.h"
#include "platform/vcu/kit_buffer.h"

namespace {

constexpr size_t kLargestUnit = 8 << 20;

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

std::vector<AccessUnit> split_clip(const std::string& path, bool hevc) {
    std::vector<AccessUnit> units;
    std::ifstream in(path, std::ios::binary);
    if (!in) return units;
    SplitInput split(kLargestUnit, hevc ? 1 : 0, false);
    AL_TBuffer* buffer =
        AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), kLargestUnit, nullptr);
    if (!buffer) return units;
    try {
        uint8_t flags = 0;
        // One buffer serves every read, so each unit is copied out before the next. ReadStream
        // returning 0 ends the loop; an exception discards the units gathered so far, and the
        // buffer is still destroyed below.
        while (const uint32_t n = split.ReadStream(in, buffer, &flags)) {
            // As the NDI inputs pass units on: without a leading delimiter.
            const uint8_t* data = AL_Buffer_GetData(buffer);
            units.emplace_back(data + leading_delimiter_size(data, n), data + n);
        }
    } catch (const std::exception&) {
        units.clear();
    }
    AL_Buffer_Destroy(buffer);
    // The splitter's end pattern is no part of the clip: the inputs never send it.
    const std::vector<uint8_t>& end = split_input_end_pattern(hevc ? 1 : 0);
    if (!units.empty() && units.back().size() >= end.size() &&
        std::equal(end.begin(), end.end(),
                   units.back().end() - static_cast<std::ptrdiff_t>(end.size())))
        units.back().resize(units.back().size() - end.size());
    // A last unit that held nothing but the end pattern is now empty and is removed.
    if (!units.empty() && units.back().empty()) units.pop_back();
    return units;
}

std::vector<std::string> channel_arguments(int width, int height, int level, int channel, int fps) {
    char prealloc[64];
    // For 1920, 1080 and level 42 this gives "1920x1080:progr:420:8:AVC_HIGH:42".
    std::snprintf(prealloc, sizeof prealloc, "%dx%d:progr:420:8:AVC_HIGH:%d", width, height, level);
    return {"",
            "-avc",
            "-in",
            "test.h264",
            "--prealloc-args",
            prealloc,
            "--chID",
            std::to_string(channel),
            "--fps",
            std::to_string(fps)};
}

ClipFeeder::~ClipFeeder() {
    cancel();
    wait();
}

// An earlier run must be joined with wait first: assigning to a joinable std::thread terminates
// the program. The fields are set and the channel allocated before the thread starts, because run
// reads them at once and gives up on an unallocated channel.
void ClipFeeder::start(QueueFeed* feed, int channel, std::vector<AccessUnit> units,
                       double units_per_second, bool stop_at_end, int max_queued) {
    max_queued_ = max_queued;
    feed_ = feed;
    channel_ = channel;
    units_ = std::move(units);
    rate_ = units_per_second;
    stop_at_end_ = stop_at_end;
    cancel_ = false;
    queued_ = 0;
    feed_->allocate(channel_);
    thread_ = host::thread_start([this] { run(); });
    if (!thread_.joinable())
        feed_->stop(channel_);  // the channel ends instead of waiting for units
}

void ClipFeeder::wait() {
    if (thread_.joinable()) thread_.join();
}

void ClipFeeder::cancel() {
    cancel_ = true;
    if (feed_) feed_->stop(channel_);
}

void ClipFeeder::run() {
    using clock = std::chrono::steady_clock;
    while (!cancel_ && !feed_->consumer_ready(channel_))
        sleep_ms(1);
    // The clock starts once the consumer is ready, so time spent waiting for it does not make the
    // first units late.
    const auto start = clock::now();
    for (size_t i = 0; i < units_.size() && !cancel_; ++i) {
        if (rate_ > 0) {
            // Due times count from the start, not from the previous unit, so delays do not add up:
            // at 25 units per second, unit 50 is due at 2 s.
            const auto due = start + std::chrono::duration_cast<clock::duration>(
                                         std::chrono::duration<double>(i / rate_));
            std::this_thread::sleep_until(due);
        }
        while (max_queued_ > 0 && !cancel_ && feed_->queue_size(channel_) >= max_queued_)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        while (!cancel_ && !feed_->push(channel_, units_[i].data(), units_[i].size())) {
            if (!feed_->allocated(channel_)) return;
            sleep_ms(1);  // queue full: the decoder is behind
        }
        ++queued_;
    }
    // The queue must drain before the stop: the input thread checks the allocation before it pops
    // and would leave the remaining units behind.
    if (stop_at_end_)
        while (!cancel_ && feed_->queue_size(channel_) > 0)
            sleep_ms(2);
    if (stop_at_end_) feed_->stop(channel_);
}
