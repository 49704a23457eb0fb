// Blocking FIFO of item pointers with an enabled flag and a drop function.
//
// While disabled a pushed item goes straight to the drop function; disabling wakes a consumer
// blocked in pop_wait so that it returns nullptr. The queue never frees an item by itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

template <typename T>
class SafeQueue {
  public:
    using DropFn = void (*)(T** item);

    SafeQueue() = default;
    SafeQueue(const SafeQueue&) = delete;
    SafeQueue& operator=(const SafeQueue&) = delete;

    void set_drop(DropFn drop) {
        std::lock_guard<std::mutex> lock(lock_);
        drop_ = drop;
    }

    void set_enabled(bool enabled) {
        std::lock_guard<std::mutex> lock(lock_);
        enabled_ = enabled;
        not_empty_.notify_one();
    }

    void push(T* item) {
        std::lock_guard<std::mutex> lock(lock_);
        if (enabled_) {
            items_.push_back(item);
            count_.store(static_cast<int>(items_.size()), std::memory_order_relaxed);
            not_empty_.notify_one();
        } else if (drop_) {
            drop_(&item);
        }
    }

    // Like push, but refused (false, the item left to the caller) when `limit` or more items are
    // queued; the test and the append are one step under the lock, so two producers never pass
    // the bound together.
    bool push_below(T* item, int limit) {
        std::lock_guard<std::mutex> lock(lock_);
        if (static_cast<int>(items_.size()) >= limit) return false;
        if (enabled_) {
            items_.push_back(item);
            count_.store(static_cast<int>(items_.size()), std::memory_order_relaxed);
            not_empty_.notify_one();
        } else if (drop_) {
            drop_(&item);
        } else {
            return false;  // nothing would free it
        }
        return true;
    }

    // A hint for producers and consumers before a locked operation.
    int size() const { return count_.load(std::memory_order_relaxed); }
    // The count read under the lock.
    int locked_size() {
        std::lock_guard<std::mutex> lock(lock_);
        return static_cast<int>(items_.size());
    }

    T* pop_wait() {
        std::unique_lock<std::mutex> lock(lock_);
        not_empty_.wait(lock, [this] { return !enabled_ || !items_.empty(); });
        if (items_.empty()) return nullptr;
        T* item = items_.front();
        items_.pop_front();
        count_.store(static_cast<int>(items_.size()), std::memory_order_relaxed);
        return item;
    }

    // Like pop_wait, but gives up after `limit` (nullptr), so a consumer can look at its own stop
    // conditions while no item comes.
    template <typename Duration>
    T* pop_wait_for(Duration limit) {
        std::unique_lock<std::mutex> lock(lock_);
        not_empty_.wait_for(lock, limit, [this] { return !enabled_ || !items_.empty(); });
        if (items_.empty()) return nullptr;
        T* item = items_.front();
        items_.pop_front();
        count_.store(static_cast<int>(items_.size()), std::memory_order_relaxed);
        return item;
    }

    void clear() {
        std::lock_guard<std::mutex> lock(lock_);
        while (!items_.empty()) {
            T* item = items_.front();
            items_.pop_front();
            if (drop_) drop_(&item);
        }
        count_.store(0, std::memory_order_relaxed);
    }

  private:
    std::mutex lock_;
    std::condition_variable not_empty_;
    std::deque<T*> items_;
    std::atomic<int> count_{0};
    bool enabled_ = false;
    DropFn drop_ = nullptr;
};
