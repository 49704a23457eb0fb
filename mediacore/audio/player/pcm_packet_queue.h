// A queue of copied PCM packets between a producer and one playback thread.
//
// Any thread pushes; one thread pops (blocking). A queue that is not running hands a pushed copy
// straight to its drop function (freed), so nothing waits in a stopped queue.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class PcmPacketQueue {
  public:
    using Packet = std::vector<uint8_t>;

    // Starts (true) or stops the queue; stopping wakes a waiting pop and drops what is held.
    void set_running(bool running);
    bool running() const;
    // Copies the block in; false when `limit` or more packets already wait, when the block is
    // empty, or when the queue is not running (the copy is dropped).
    bool push(const uint8_t* data, size_t length, size_t limit);
    // Waits for a packet; false when the queue stops while empty.
    bool pop(Packet* out);
    size_t count() const;
    // Drops every held packet.
    void clear();

  private:
    mutable std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Packet> packets_;
    bool running_ = false;
};
