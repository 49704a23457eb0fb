// Arrivals of input for a loop that otherwise sleeps: every arrival counts one. The loop notes the
// count before it reads its inputs and then waits for a newer one, at most a period, so input is
// taken up as soon as it comes and an idle loop wakes only at its period.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class ArrivalCounter {
  public:
    // Counts one arrival and wakes the waiters.
    void note();
    uint64_t count();
    // Waits until the count differs from `seen`, at most `timeout_ms`. True when it does.
    bool wait(uint64_t seen, uint32_t timeout_ms);

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    uint64_t count_ = 0;  // under lock_
};
