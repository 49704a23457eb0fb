/*
 * Holds the camera record, the channel that commands use, and one reply queue per channel.
 * Received messages are matched to a channel by sender address and port with camera_slot_find or
 * camera_slot_allocate, queued with camera_slot_put, and picked up by the commanding thread in
 * camera_slot_take. A CameraChannelScope overrides the process-wide channel for its own thread and
 * holds the camera lock meanwhile. Each slot has its own mutex, so queueing a reply never waits
 * for the camera lock. The record has to be filled before camera_channels_reset, which copies
 * addresses and the current channel out of it.
 */
#include "panelui/network/camera_channels.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>

#include "common/channel_pick.h"
#include "common/time_util.h"

namespace {

// Bounds a queue that nobody reads: with 32 messages waiting, the next one pushes out the front.
constexpr size_t kSlotQueueMax = 32;

// The slot's lock guards all its other fields; last_use decides which slot camera_slot_allocate
// gives up.
struct ReceiveSlot {
    std::mutex lock;
    std::condition_variable arrived;
    uint32_t ip = 0;  // network order, as in a socket address
    uint16_t port = 0;
    std::deque<CameraReply> messages;
    uint32_t last_use = 0;  // now_ms of the last reply queued or the binding
};

// Atomics, so that the check thread and the pages can share them without a lock. Each value is
// consistent by itself, not together with the others.
struct ChannelRun {
    std::atomic<int> valid{0};
    std::atomic<int> found{0};
    std::atomic<int> failures{0};
    std::atomic<uint32_t> sequence{kViscaSequenceStart};
};

CameraControl g_record{};
ReceiveSlot g_slots[kCameraSlots];
ChannelRun g_run[kCameraSlots];
std::atomic<int> g_active{0};
std::atomic<uint32_t> g_last_command{0};
// Innermost scope of this thread; the outer() pointers link it to the enclosing ones.
thread_local CameraChannelScope* t_scope = nullptr;
thread_local int t_scope_channel = -1;

bool channel_ok(int channel) {
    return channel >= 0 && channel < kCameraSlots;
}

}  // namespace

std::recursive_mutex& camera_lock() {
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& camera_record_lock() {
    static std::recursive_mutex lock;
    return lock;
}

CameraControl* camera_state_get() {
    return &g_record;
}

void camera_control_defaults(CameraControl* record) {
    std::memset(record, 0, sizeof *record);
    record->id = kCameraControlId;
    record->current_channel = 0;
    record->ptz_speed = 13;
    for (int ch = 0; ch < kCameraSlots; ++ch) {
        record->focus_mode[ch] = 1;
        record->brightness[ch] = 7;
        record->net[ch] = CameraChannelNet{1, {192, 168, 5, 163}, 0, 1259};
    }
}

void camera_channel_set(int channel) {
    if (channel >= 0 && channel <= kCameraAllChannels) g_active.store(channel);
}

int camera_channel_get() {
    return t_scope ? t_scope_channel : g_active.load();
}

// guard_ is the first member, so the lock is held before the channel is chosen. For a channel
// outside 0-8 the scope takes over the channel in force, which is still the outer scope's because
// t_scope changes only in the body. Scopes must end in reverse order, on the thread that made
// them.
CameraChannelScope::CameraChannelScope(int channel, const CameraChannelNet* route)
    : guard_(camera_lock()),
      channel_(channel >= 0 && channel <= kCameraAllChannels ? channel : camera_channel_get()),
      route_(route),
      outer_(t_scope) {
    t_scope = this;
    t_scope_channel = channel_;
}

// The body runs before guard_ is released, so the outer scope is back in force while the lock is
// still held.
CameraChannelScope::~CameraChannelScope() {
    t_scope = outer_;
    t_scope_channel = outer_ ? outer_->channel_ : -1;
}

// Searches from the innermost scope outwards. A nested scope for the same channel without a route
// does not hide the route of an outer one.
CameraChannelNet camera_channel_net(int channel) {
    for (const CameraChannelScope* s = t_scope; s; s = s->outer())
        if (s->channel() == channel && s->route()) return *s->route();
    std::lock_guard<std::recursive_mutex> guard(camera_record_lock());
    // The double modulo also wraps negative channels: -1 gives (-1 + 9) % 9 = 8, and 9 gives 0.
    return g_record.net[((channel % kCameraSlots) + kCameraSlots) % kCameraSlots];
}

int camera_valid_get(int channel) {
    return channel_ok(channel) ? g_run[channel].valid.load() : 0;
}
void camera_valid_set(int channel, int valid) {
    if (channel_ok(channel)) g_run[channel].valid.store(valid);
}
int camera_found_get(int channel) {
    return channel_ok(channel) ? g_run[channel].found.load() : 0;
}
void camera_found_set(int channel, int found) {
    if (channel_ok(channel)) g_run[channel].found.store(found);
}
int camera_check_failures_get(int channel) {
    return channel_ok(channel) ? g_run[channel].failures.load() : 0;
}
void camera_check_failures_set(int channel, int count) {
    if (channel_ok(channel)) g_run[channel].failures.store(count);
}

int camera_protocol_get(int channel) {
    return g_record.protocol[((channel % kCameraSlots) + kCameraSlots) % kCameraSlots];
}
// Unlike the getter, this ignores a channel outside 0-8 instead of wrapping it. The framing lives
// in the record, so a change made by the protocol check is saved like any other setting.
void camera_protocol_set(int channel, int protocol) {
    if (channel_ok(channel)) g_record.protocol[channel] = protocol ? 1 : 0;
}

// The atomic add gives two callers different numbers. From 0xFFFFFFF0 the first call returns
// 0xFFFFFFF1, the fifteenth 0xFFFFFFFF, and the sixteenth wraps to 0.
uint32_t camera_sequence_next(int channel) {
    if (!channel_ok(channel)) return 0;
    return g_run[channel].sequence.fetch_add(1) + 1;
}

// Callers may already hold the record lock; the slot lock is then taken second, and nothing here
// takes the two the other way round. Waiting messages stay queued.
void camera_slot_bind(int channel) {
    if (!channel_ok(channel)) return;
    CameraChannelNet net;
    {
        std::lock_guard<std::recursive_mutex> guard(camera_record_lock());
        net = g_record.net[channel];
    }
    uint32_t ip;
    std::memcpy(&ip, net.ip, 4);  // the octets in address order are the network-order word
    ReceiveSlot& slot = g_slots[channel];
    std::lock_guard<std::mutex> guard(slot.lock);
    slot.ip = ip;
    // The port is kept as the plain number of the record, such as 1259, so senders must be looked
    // up with a port in host order, although their address is in network order.
    slot.port = net.port;
    slot.last_use = static_cast<uint32_t>(now_ms());
}

// Several channels can have the same address, as all do by default; the active channel then wins,
// otherwise the lowest match. Slot 8 is never searched.
int camera_slot_find(uint32_t ip_network_order, uint16_t port) {
    auto matches = [&](int ch) {
        ReceiveSlot& slot = g_slots[ch];
        std::lock_guard<std::mutex> guard(slot.lock);
        return slot.ip == ip_network_order && slot.port == port;
    };
    const int active = g_active.load();
    if (active >= 0 && active < kCameraChannels && matches(active)) return active;
    for (int ch = 0; ch < kCameraChannels; ++ch)
        if (matches(ch)) return ch;
    return -1;
}

int camera_slot_allocate(uint32_t ip_network_order, uint16_t port) {
    const int known = camera_slot_find(ip_network_order, port);
    const uint32_t now = static_cast<uint32_t>(now_ms());
    if (known >= 0) {
        std::lock_guard<std::mutex> guard(g_slots[known].lock);
        g_slots[known].last_use = now;
        return known;
    }
    // The slot locks are taken one at a time, and none is held here, because the callback locks
    // each slot itself.
    const int chosen = channel_oldest<kCameraChannels>(
        now, [](int) { return true; },
        [](int ch) {
            std::lock_guard<std::mutex> guard(g_slots[ch].lock);
            return g_slots[ch].last_use;
        });
    ReceiveSlot& slot = g_slots[chosen];
    std::lock_guard<std::mutex> guard(slot.lock);
    slot.ip = ip_network_order;
    slot.port = port;
    // Replies of the previous sender must not be read as the new one's. Only the slot changes
    // owner; the record keeps its address.
    slot.messages.clear();
    slot.last_use = now;
    return chosen;
}

void camera_slot_put(int channel, CameraReply message) {
    if (!channel_ok(channel)) return;
    ReceiveSlot& slot = g_slots[channel];
    {
        std::lock_guard<std::mutex> guard(slot.lock);
        if (slot.messages.size() >= kSlotQueueMax) slot.messages.pop_front();
        slot.messages.push_back(std::move(message));
        slot.last_use = static_cast<uint32_t>(now_ms());
    }
    // Notified after the lock is released, so the woken reader does not block on it straight away.
    slot.arrived.notify_all();
}

// The wait releases the slot lock, so camera_slot_put can get in. The predicate returns at once
// when a message is already queued and ignores spurious wake-ups; on a time-out `message` is left
// as it was.
bool camera_slot_take(int channel, CameraReply& message, uint32_t timeout_ms) {
    if (!channel_ok(channel)) return false;
    ReceiveSlot& slot = g_slots[channel];
    std::unique_lock<std::mutex> guard(slot.lock);
    if (!slot.arrived.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                               [&] { return !slot.messages.empty(); }))
        return false;
    message = std::move(slot.messages.front());
    slot.messages.pop_front();
    return true;
}

void camera_slot_clear(int channel) {
    if (!channel_ok(channel)) return;
    ReceiveSlot& slot = g_slots[channel];
    std::lock_guard<std::mutex> guard(slot.lock);
    slot.messages.clear();
}

uint32_t camera_last_command_time() {
    return g_last_command.load();
}
void camera_last_command_mark() {
    g_last_command.store(static_cast<uint32_t>(now_ms()));
}
void camera_last_command_time_set(uint32_t ms) {
    g_last_command.store(ms);
}

void camera_channels_reset() {
    for (int ch = 0; ch < kCameraSlots; ++ch) {
        g_run[ch].valid.store(0);
        g_run[ch].found.store(0);
        g_run[ch].failures.store(0);
        g_run[ch].sequence.store(kViscaSequenceStart);
        // Binding comes first, so replies queued under the old address up to then are dropped by
        // the clear.
        camera_slot_bind(ch);
        camera_slot_clear(ch);
    }
    // The value may come from a file; one above 8 leaves the active channel as it is.
    if (g_record.current_channel <= kCameraAllChannels) g_active.store(g_record.current_channel);
}
