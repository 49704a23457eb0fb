// A queue of PCM packets {data, size} between a network receiver and a sound-card player.
//
// Any thread pushes and pops. A push that finds 250 or more packets waiting flushes the queue
// first, so a stalled reader never holds more than 250 packets.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

constexpr size_t kPcmSafeQueueLimit = 250;

class PcmPacketSafeQueue {
  public:
    void push(const uint8_t* data, size_t size);
    // Copies the front packet (at most `capacity` bytes), scaled by volume index `volume`, and
    // removes it; the bytes copied, 0 when empty.
    size_t pop_with_volume(uint8_t* out, size_t capacity, int volume);
    size_t count() const;
    void flush();

  private:
    mutable std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::vector<uint8_t>> packets_;
};
