/*
 * Hands access units to the decode input threads through one process-wide pointer: an installed
 * source if there is one, else an adapter over `DecoderCtrl`. `QueueFeed` guards its two channels
 * with one mutex and one condition variable. A push succeeds only after `allocate` and
 * `set_consumer_ready`, in either order.
 */
#include "mediacore/decoder/decode_feed.h"

#include <atomic>

#include "mediacore/decoder/decoder_ctrl.h"

namespace {

std::atomic<DecodeFeed*> g_feed{nullptr};

// The media engine's source: the decode channel controller's queues.
class ControllerFeed : public DecodeFeed {
  public:
    bool allocated(int channel) override { return ctrl().Allocated(channel); }
    void set_consumer_ready(int channel) override { ctrl().SetConsumerReady(channel); }
    std::unique_ptr<AccessUnit> pop(int channel) override {
        DecodePacket* packet = ctrl().PopDataFor(channel, kPopWait);
        if (!packet) return nullptr;
        // The bytes are copied before the packet is released, so the unit does not lean on the
        // packet's memory. A packet without data gives an empty unit, not null, which keeps null
        // for "nothing popped".
        auto unit = std::make_unique<AccessUnit>();
        if (packet->data && packet->size > 0)
            unit->assign(packet->data, packet->data + packet->size);
        ReleasePacket(&packet);
        return unit;
    }
    int queue_size(int channel) override { return ctrl().QueueSize(channel); }
    void unit_taken(int channel) override { ctrl().NoteUnitTaken(channel); }

  private:
    static DecoderCtrl& ctrl() { return *DecoderCtrl::instance(); }
};

}  // namespace

// The pointer is not owned: the feed must outlive its use by the input threads. Null brings the
// controller back.
void set_decode_feed(DecodeFeed* feed) {
    g_feed = feed;
}

DecodeFeed* decode_feed() {
    static ControllerFeed controller;
    DecodeFeed* installed = g_feed;
    return installed ? installed : &controller;
}

void QueueFeed::allocate(int channel) {
    if (!valid(channel)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    Channel& c = channels_[channel];
    c.allocated = true;
    c.open = true;
    // `ready` is left alone here; `stop` clears it. Units left from an earlier run are dropped.
    c.taken = 0;
    c.queue.clear();
}

bool QueueFeed::push(int channel, const uint8_t* data, size_t size) {
    if (!valid(channel)) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Channel& c = channels_[channel];
        if (!c.allocated || !c.ready || !c.open || c.queue.size() >= kMaxQueued) return false;
        c.queue.push_back(std::make_unique<AccessUnit>(data, data + size));
    }
    // Both channels wait on the same condition variable, so waking a single waiter could reach the
    // wrong channel's pop.
    cv_.notify_all();
    return true;
}

void QueueFeed::stop(int channel) {
    if (!valid(channel)) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Channel& c = channels_[channel];
        // The queue keeps its units: a pop already waiting can still take the head, while a new
        // one sees `allocated` false and gets null.
        c.ready = false;
        c.allocated = false;
        c.open = false;
    }
    cv_.notify_all();
}

bool QueueFeed::consumer_ready(int channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    return valid(channel) && channels_[channel].ready;
}

bool QueueFeed::allocated(int channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    return valid(channel) && channels_[channel].allocated;
}

void QueueFeed::set_consumer_ready(int channel) {
    if (!valid(channel)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    channels_[channel].ready = true;
}

std::unique_ptr<AccessUnit> QueueFeed::pop(int channel) {
    if (!valid(channel)) return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    Channel& c = channels_[channel];
    if (!c.allocated) return nullptr;
    // The wait frees the mutex, so `push` and `stop` can get in.
    cv_.wait_for(lock, kPopWait, [&c] { return !c.open || !c.queue.empty(); });
    if (c.queue.empty()) return nullptr;
    std::unique_ptr<AccessUnit> unit = std::move(c.queue.front());
    c.queue.pop_front();
    return unit;
}

int QueueFeed::queue_size(int channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!valid(channel) || !channels_[channel].allocated) return 0;
    return static_cast<int>(channels_[channel].queue.size());
}

void QueueFeed::unit_taken(int channel) {
    if (!valid(channel)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++channels_[channel].taken;
}

uint64_t QueueFeed::units_taken(int channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    return valid(channel) ? channels_[channel].taken : 0;
}
