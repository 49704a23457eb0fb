/*
 * Hands copied PCM blocks from producers to a consumer that sleeps while there are none. One mutex
 * guards both the deque and the running flag, so a push cannot slip a block into a queue that has
 * just been stopped.
 */
#include "mediacore/audio/player/pcm_packet_queue.h"

void PcmPacketQueue::set_running(bool running) {
    std::lock_guard<std::mutex> hold(lock_);
    running_ = running;
    if (!running) packets_.clear();
    ready_.notify_all();
}

bool PcmPacketQueue::running() const {
    std::lock_guard<std::mutex> hold(lock_);
    return running_;
}

bool PcmPacketQueue::push(const uint8_t* data, size_t length, size_t limit) {
    if (!data || length == 0) return false;
    std::lock_guard<std::mutex> hold(lock_);
    if (!running_ || packets_.size() >= limit) return false;
    packets_.emplace_back(data, data + length);
    ready_.notify_one();
    return true;
}

bool PcmPacketQueue::pop(Packet* out) {
    std::unique_lock<std::mutex> hold(lock_);
    // The condition is checked again after each wake-up, so a spurious one, or one whose packet
    // was cleared meanwhile, goes back to waiting.
    ready_.wait(hold, [this] { return !running_ || !packets_.empty(); });
    if (packets_.empty()) return false;
    *out = std::move(packets_.front());
    packets_.pop_front();
    return true;
}

size_t PcmPacketQueue::count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return packets_.size();
}

void PcmPacketQueue::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    packets_.clear();
}
