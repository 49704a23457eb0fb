#include "mediacore/commands/command_channels.h"

#include <atomic>
#include <mutex>

#include "common/channel_duty.h"
#include "common/channel_pick.h"
#include "common/input_unit.h"
#include "common/time_util.h"
#include "mediacore/commands/command_thread.h"
#include "mediacore/runtime/command_loop_wake.h"
#include "mediacore/runtime/console.h"
#include "platform/repeat_limit.h"

namespace {

struct CommandChannel {
    uint32_t type = kSourceFree;
    uint64_t key = 0;
    PipeRing ring;
    uint8_t buffer[kChannelRingSize] = {};
    uint32_t last_time = 0;
    bool handed_over = false;  // set when it changes hands, cleared by the next take
    ChannelDuty duty;          // what the channel owes its source
    FrameParser parser;
    ChannelPayload payload;
};

// A flood (one datagram after another into a full channel, or from ever new source ports) is
// reported when it starts and then at most once per period with a count.
constexpr uint64_t kChannelLogPeriodMs = 10000;

std::mutex table_lock;
CommandChannel channels[kCommandChannels];
RepeatLimit drop_log{kChannelLogPeriodMs};        // under table_lock
RepeatLimit handover_log{kChannelLogPeriodMs};    // under table_lock
RepeatLimit no_channel_log{kChannelLogPeriodMs};  // under table_lock
RepeatLimit unanswered_log{kChannelLogPeriodMs};  // under table_lock
// Bytes of sources waiting for a channel (under table_lock).
SourceBacklog backlog;
bool channels_ready = false;
int current_channel = 0;

std::atomic<uint32_t> lock_stamp{0};
std::atomic<int> lock_channel{0};

void channel_clear(CommandChannel& c) {
    pipe_init(c.ring, c.buffer, sizeof c.buffer);
}

}  // namespace

void cmd_channels_init() {
    std::lock_guard<std::mutex> hold(table_lock);
    if (channels_ready) return;
    for (CommandChannel& c : channels) {
        c.type = kSourceFree;
        c.key = 0;
        c.last_time = 0;
        c.handed_over = false;
        c.duty = ChannelDuty{};
        frame_parser_reset(c.parser);
        c.payload.record.mode = FramePayload::Mode::Idle;
        channel_clear(c);
    }
    current_channel = 0;
    backlog.clear();
    drop_log = RepeatLimit(kChannelLogPeriodMs);
    handover_log = RepeatLimit(kChannelLogPeriodMs);
    no_channel_log = RepeatLimit(kChannelLogPeriodMs);
    unanswered_log = RepeatLimit(kChannelLogPeriodMs);
    channels_ready = true;
}

void cmd_channels_reset() {
    {
        std::lock_guard<std::mutex> hold(table_lock);
        channels_ready = false;
    }
    lock_stamp = 0;
    cmd_channels_init();
}

int getFreeChannel(uint32_t type, uint64_t key) {
    int chosen = channel_first_free(channels, kSourceFree);
    if (chosen < 0) {
        // Only a channel that owes its source nothing (or whose source floods) changes hands: two
        // new sources arriving together must not both take the one idle longest.
        const uint32_t now = static_cast<uint32_t>(now_ms());
        chosen = channel_oldest<kCommandChannels>(
            now, [](int i) { return channel_duty_may_change_hands(channels[i].duty); },
            [](int i) { return channels[i].last_time; });
        if (chosen < 0) return -1;
    }
    CommandChannel& c = channels[chosen];
    // The old sender's unread bytes and half-parsed frame must not become the new sender's.
    if (c.type != kSourceFree) {
        channel_clear(c);
        c.handed_over = true;
    }
    c.type = type;
    c.key = key;
    channel_duty_taken(c.duty);
    return chosen;
}

uint32_t cmd_channels_payload_wait_ms(const PayloadPolicy& policy, uint32_t cap) {
    uint32_t wait = cap;
    for (const CommandChannel& c : channels) {
        const uint32_t left = payload_ms_until_due(policy, c.payload.record, cap);
        if (left < wait) wait = left;
    }
    return wait;
}

namespace {

// The channel of (type, key), taking one for a new source (table lock held); -1 when every channel
// owes its source.
int channel_for_source(uint32_t type, uint64_t key) {
    int index = channel_of_source(channels, type, key);
    if (index >= 0) return index;
    index = getFreeChannel(type, key);
    uint64_t count = 0;
    if (index >= 0 && handover_log.note(now_ms(), &count))
        console_print("getFreeChannel from=%d, type=%d, port=%d%s\n", index, static_cast<int>(type),
                      static_cast<int>(static_cast<uint32_t>(key)),
                      repeat_suffix(count, "hand-overs").c_str());
    return index;
}

// Puts as many of the bytes as the channel's ring has room for; the count.
size_t ring_put_some(CommandChannel& c, const uint8_t* data, size_t length) {
    const size_t room = kChannelRingSize - 1 - pipe_count(c.ring);
    const size_t n = length < room ? length : room;
    for (size_t i = 0; i < n; ++i)
        pipe_write(c.ring, data[i]);
    return n;
}

// The backlog's form of a store: what the source's channel (taken for a new source) holds now.
size_t backlog_place(uint32_t type, uint64_t key, const uint8_t* data, size_t length) {
    const int index = channel_for_source(type, key);
    if (index < 0) return 0;
    const size_t put = ring_put_some(channels[index], data, length);
    if (put > 0) channel_duty_stored(channels[index].duty);
    return put;
}

// A source's bytes that found no channel and gave way in the backlog: reported when that starts
// and then once a period (table lock held).
void no_channel_note(uint32_t type, uint64_t key) {
    uint64_t count = 0;
    if (no_channel_log.note(now_ms(), &count))
        console_print("getFreeChannel: no channel for type=%d, port=%d%s\n", static_cast<int>(type),
                      static_cast<int>(static_cast<uint32_t>(key)),
                      repeat_suffix(count, "datagrams dropped").c_str());
}

// Senders that gave way so far behind the command thread that even their error answer was
// dropped (table lock held).
void unanswered_note(size_t senders) {
    uint64_t count = 0;
    for (size_t i = 0; i < senders; ++i)
        if (unanswered_log.note(now_ms(), &count))
            console_print("getFreeChannel: a sender left unanswered%s\n",
                          repeat_suffix(count, "senders").c_str());
}

void drop_note(uint32_t type, uint64_t key) {
    uint64_t count = 0;
    if (drop_log.note(now_ms(), &count))
        console_print("IsrReceiveBuffer error: type=0x%x, port=0x%x%s\n", type,
                      static_cast<unsigned>(static_cast<uint32_t>(key)),
                      repeat_suffix(count, "datagrams refused").c_str());
}

// Stores a datagram in its source's channel, taking one for a new source; what the ring cannot hold
// (or all of it, when every channel owes its source) waits in the backlog, in the source's order.
// Nothing here waits, and no datagram is cut: one that came cut, or that the backlog could keep
// only in part, is refused whole and its start kept, so that the command thread answers it.
bool store_datagram(uint32_t type, uint64_t key, const uint8_t* data, size_t length, bool cut) {
    std::lock_guard<std::mutex> hold(table_lock);
    if (!channels_ready) return false;
    if (cut || length > SourceBacklog::kSourceBytes - backlog.held(type, key)) {
        unanswered_note(backlog.refuse_whole(type, key, data, length));
        drop_note(type, key);
        return true;
    }
    // The sources that came before it first; a source in the backlog keeps its bytes in order.
    backlog.drain(backlog_place);
    const int index = backlog.holds(type, key) ? -1 : channel_for_source(type, key);
    if (index >= 0) {
        CommandChannel& c = channels[index];
        const size_t put = ring_put_some(c, data, length);
        if (put > 0) channel_duty_stored(c.duty);
        data += put;
        length -= put;
        if (length == 0) return true;
    }
    const SourceBacklog::Dropped dropped = backlog.add(type, key, data, length);
    if (dropped.gave_way) no_channel_note(dropped.gave_way_type, dropped.gave_way_key);
    unanswered_note(dropped.unanswered);
    return true;
}

// The rule of a datagram (common/input_unit.h): the control program sends each request whole in
// one datagram, so a frame that cannot be run and announces a payload (a broken one, or one
// announcing more than the engine keeps) ends it: the payload is dropped with it, never parsed for
// frames. A broken frame that announces none leaves the rest to be read.
UnitStep engine_unit_step(FrameParse result, const LinkFrame& frame) {
    const uint32_t payload = cmd_frame_payload_length(frame);
    if (result != FrameParse::Frame) return {payload > 0, 0};
    if (payload > kPayloadBufferSize) return {true, 0};
    return {false, payload};
}

}  // namespace

void IsrReceiveBuffer(uint32_t type, uint64_t key, const uint8_t* data, size_t length) {
    const size_t kept = input_unit_kept(data, length, engine_unit_step);
    if (store_datagram(type, key, data, kept, false)) command_loop_wake_note();
}

void IsrReceiveCut(uint32_t type, uint64_t key, const uint8_t* data, size_t length) {
    // Kept only when a frame in it ends it before the cut: its payload is dropped anyway.
    const size_t kept = input_unit_kept(data, length, engine_unit_step);
    if (store_datagram(type, key, data, kept, kept == length)) command_loop_wake_note();
}

uint32_t cmd_frame_payload_length(const LinkFrame& frame) {
    switch (frame.cmd) {
        case 0xE0:
        case 0xE1:
        case 0xF0:
        case 0xF1:
            return frame_announced_payload(frame);
        default:
            return 0;
    }
}

bool cmd_channel_settle(int index, bool unfinished) {
    bool moved = false;
    {
        std::lock_guard<std::mutex> hold(table_lock);
        CommandChannel& c = channels[index];
        channel_duty_settle(c.duty, pipe_count(c.ring) == 0, unfinished);
        // A channel read out may take a source of the backlog.
        if (!backlog.empty()) moved = backlog.drain(backlog_place);
    }
    if (moved) command_loop_wake_note();
    return moved;
}

std::vector<SourceBacklog::GaveWay> cmd_channels_gave_way_take() {
    std::lock_guard<std::mutex> hold(table_lock);
    return backlog.take_gave_way();
}

int cmd_current_channel() {
    return current_channel;
}

void cmd_current_channel_set(int index) {
    current_channel = index;
}

int cmd_channel_take(int index, uint8_t& byte, ChannelOwner* owner) {
    std::lock_guard<std::mutex> hold(table_lock);
    CommandChannel& c = channels[index];
    if (owner) *owner = ChannelOwner{c.type, c.key};
    if (c.handed_over) {
        c.handed_over = false;
        byte = 0xFF;
        return -1;
    }
    return pipe_read(c.ring, byte);
}

size_t cmd_channel_read(uint8_t* buffer, size_t length, int budget) {
    size_t count = 0;
    int empty_polls = 0;
    while (count < length) {
        uint8_t byte = 0;
        int taken = cmd_channel_take(current_channel, byte);
        if (taken < 0) break;
        if (taken == 1) {
            buffer[count++] = byte;
            continue;
        }
        if (++empty_polls > budget + 1) break;
        delay_ms(2);
    }
    return count;
}

ChannelOwner cmd_channel_owner(int index) {
    std::lock_guard<std::mutex> hold(table_lock);
    return ChannelOwner{channels[index].type, channels[index].key};
}

ChannelPayload& cmd_channel_payload(int index) {
    return channels[index].payload;
}

FrameParser& cmd_channel_parser(int index) {
    return channels[index].parser;
}

void cmd_channel_touch(int index, uint32_t now) {
    std::lock_guard<std::mutex> hold(table_lock);
    channels[index].last_time = now;
}

uint32_t cmd_channel_last_time(int index) {
    std::lock_guard<std::mutex> hold(table_lock);
    return channels[index].last_time;
}

size_t cmd_channel_pending(int index) {
    std::lock_guard<std::mutex> hold(table_lock);
    return pipe_count(channels[index].ring);
}

bool channel_lock_held() {
    uint32_t stamp = lock_stamp.load();
    if (stamp != 0 && engine_elapsed_ms(stamp, 5000)) {
        lock_stamp = 0;
        return false;
    }
    return stamp != 0;
}

void channel_lock_set(uint32_t stamp, int channel) {
    lock_channel = channel;
    lock_stamp = stamp;
}

int channel_lock_channel() {
    return lock_channel.load();
}
