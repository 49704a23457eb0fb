// The run switch of a worker thread that pauses between passes.
//
// The worker waits out its pause in `wait_for`, which returns at once when `stop` is called: one
// wake a pass, and a stop is seen at once, without sleeping in short steps to look at a flag.
// `start` and `stop` come from the owner's thread, `running` and `wait_for` from the worker.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class StopSignal {
  public:
    // Sets the switch; false when it was already set.
    bool start() {
        std::lock_guard<std::mutex> hold(lock_);
        if (running_) return false;
        running_ = true;
        return true;
    }
    // Clears the switch and ends a pause in progress.
    void stop() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            running_ = false;
        }
        wake_.notify_all();
    }
    bool running() const {
        std::lock_guard<std::mutex> hold(lock_);
        return running_;
    }
    // Pauses for `period` or until stop; true while the switch is still set.
    template <class Rep, class Period>
    bool wait_for(std::chrono::duration<Rep, Period> period) {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait_for(hold, period, [this] { return !running_; });
        return running_;
    }

  private:
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool running_ = false;
};
