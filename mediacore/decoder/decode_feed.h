// Where a decode channel's input thread takes its access units from, and a queue that serves as
// such a source.
//
// `DecodeFeed` is the decode channel controller's side seen by the input thread: whether the
// channel is still allocated, the consumer-ready mark, a blocking pop and the queue's length. The
// media engine uses its controller (`DecoderCtrl`, the default); tools and tests install a
// `QueueFeed` with `set_decode_feed`. All operations are thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

using AccessUnit = std::vector<uint8_t>;

class DecodeFeed {
  public:
    static constexpr std::chrono::milliseconds kPopWait{100};

    virtual ~DecodeFeed() = default;
    virtual bool allocated(int channel) = 0;
    virtual void set_consumer_ready(int channel) = 0;
    // The head unit; waits at most `kPopWait` while the channel's queue is open and empty, so the
    // input thread looks at its stop flag at least that often. Null when the wait ran out, or the
    // channel is out of range, not allocated, or its queue is closed and empty.
    virtual std::unique_ptr<AccessUnit> pop(int channel) = 0;
    virtual int queue_size(int channel) = 0;
    // The decoder took one unit of the channel (counted by the controller: pictures reach the
    // decoder, which is what an input's status tells).
    virtual void unit_taken(int) {}
};

// The process's source: the one installed, else the decode channel controller.
void set_decode_feed(DecodeFeed* feed);
DecodeFeed* decode_feed();

// Two channels with a queue each, like the controller: `allocate` opens a channel, `push` queues
// a copy while the consumer is ready (at most 200), `stop` clears both marks and wakes the pop.
class QueueFeed : public DecodeFeed {
  public:
    static constexpr int kChannels = 2;
    static constexpr size_t kMaxQueued = 200;

    void allocate(int channel);
    bool push(int channel, const uint8_t* data, size_t size);
    void stop(int channel);
    bool consumer_ready(int channel);
    // Units the decoder took since the channel was allocated.
    uint64_t units_taken(int channel);

    bool allocated(int channel) override;
    void set_consumer_ready(int channel) override;
    std::unique_ptr<AccessUnit> pop(int channel) override;
    int queue_size(int channel) override;
    void unit_taken(int channel) override;

  private:
    struct Channel {
        uint64_t taken = 0;
        bool allocated = false;
        bool ready = false;
        bool open = true;
        std::deque<std::unique_ptr<AccessUnit>> queue;
    };
    static bool valid(int channel) { return channel >= 0 && channel < kChannels; }

    std::mutex mutex_;
    std::condition_variable cv_;
    Channel channels_[kChannels];
};
