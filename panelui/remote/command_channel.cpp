#include "panelui/remote/command_channel.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

#include "common/appliance_story.h"
#include "common/arrival_counter.h"
#include "common/channel_pick.h"
#include "common/frame_parser.h"
#include "common/input_unit.h"
#include "common/link_frame.h"
#include "common/time_util.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/remote/remote_cmd_payload.h"
#include "panelui/remote/remote_hooks.h"
#include "panelui/remote/remote_udp.h"
#include "panelui/runtime/loop_wake.h"
#include "platform/repeat_limit.h"

namespace {

CommandChannel g_channels[kCommandChannelCount];
std::once_flag g_init_once;
// Serialises the producers: the look-up and assignment of a channel and the bytes put into it, so
// that a channel changing hands never has two writers at once.
std::mutex g_producers;
int g_current = kCommandChannelCount - 1;
CommandSource g_current_source;
CommandSource g_executed_source;  // source of the last executed frame

constexpr uint32_t kRingSlots = ByteRing::kEnd - ByteRing::kStart;  // indices 0 .. 4094

// Bytes of sources waiting for a channel (under g_producers).
SourceBacklog g_backlog;

// Rate limits of the producers' lines (under g_producers).
RepeatLimit g_drop_log{kChannelLogPeriodMs};
RepeatLimit g_handover_log{kChannelLogPeriodMs};
RepeatLimit g_refused_log{kChannelLogPeriodMs};
RepeatLimit g_unanswered_log{kChannelLogPeriodMs};

uint32_t ring_distance(uint32_t from, uint32_t to) {
    return (to + kRingSlots - from) % kRingSlots;
}

void channel_reset(CommandChannel& channel) {
    channel.type.store(kSourceFree);
    channel.key.store(0);
    channel.last_time = 0;
    channel.duty = ChannelDuty{};
    ring_init(channel.ring);
    channel.handovers.store(0);
    channel.handover_mark.store(0);
    channel.handovers_applied.store(0);
    channel.handovers_seen = 0;
    channel.parser_restart = false;
    channel.reading = CommandSource{};
}

int find_channel(uint32_t type, uint64_t key) {
    return channel_of_source(g_channels, type, key);
}

}  // namespace

void command_channels_init() {
    std::call_once(g_init_once, [] {
        answer_text_prepare();
        for (auto& channel : g_channels)
            channel_reset(channel);
    });
}

CommandChannel& command_channel(int index) {
    return g_channels[index];
}

namespace {
bool backlog_drain();
void arrival_note();
}  // namespace

int getFreeChannel(uint32_t type, uint64_t key) {
    const uint32_t now = static_cast<uint32_t>(now_ms());
    int chosen = channel_first_free(g_channels, kSourceFree);
    if (chosen < 0) {
        // Only a channel that owes its source nothing changes hands: two new sources arriving
        // together must not both take the one idle longest.
        auto may_change_hands = [](int i) {
            return channel_duty_may_change_hands(g_channels[i].duty);
        };
        auto last_time = [](int i) {
            return __atomic_load_n(&g_channels[i].last_time, __ATOMIC_RELAXED);
        };
        chosen = channel_oldest<kCommandChannelCount>(now, may_change_hands, last_time);
        if (chosen < 0) return -1;
    }
    CommandChannel& channel = g_channels[chosen];
    channel.type.store(type);
    channel.key.store(key);
    channel_duty_taken(channel.duty);
    // The new source starts where the producer writes next; the consumer drops what lies before.
    channel.handover_mark.store(__atomic_load_n(&channel.ring.write, __ATOMIC_ACQUIRE),
                                std::memory_order_relaxed);
    channel.handovers.fetch_add(1, std::memory_order_release);
    return chosen;
}

bool command_channel_settle(int index, bool unfinished) {
    bool moved = false;
    {
        std::lock_guard<std::mutex> guard(g_producers);
        CommandChannel& channel = g_channels[index];
        const bool empty = __atomic_load_n(&channel.ring.read, __ATOMIC_ACQUIRE) ==
                           __atomic_load_n(&channel.ring.write, __ATOMIC_ACQUIRE);
        channel_duty_settle(channel.duty, empty, unfinished);
        // A channel read out may take a source of the backlog.
        if (!g_backlog.empty()) moved = backlog_drain();
    }
    if (moved) arrival_note();
    return moved;
}

namespace {

ArrivalCounter g_arrivals;

// Wakes a main loop waiting in command_channel_wait.
void arrival_note() {
    g_arrivals.note();
    loop_wake_note();
}

// The channel of (type, key), taking one for a new source (under the producers' lock); -1 when
// every channel owes its source.
int channel_for_source(uint32_t type, uint64_t key) {
    int index = find_channel(type, key);
    uint64_t count = 0;
    if (index >= 0) return index;
    index = getFreeChannel(type, key);
    if (index < 0) return index;
    if (g_handover_log.note(now_ms(), &count)) {
        std::printf("getFreeChannel from=%d, type=%d, port=%d", index, static_cast<int>(type),
                    static_cast<int>(static_cast<uint32_t>(key)));
        if (count > 1)
            std::printf(" (%llu hand-overs since the last line)",
                        static_cast<unsigned long long>(count));
        std::printf("\n");
    }
    return index;
}

// A source's bytes that found no channel (under the producers' lock).
void refused_note(uint32_t type, uint64_t key) {
    uint64_t count = 0;
    if (g_refused_log.note(now_ms(), &count))
        std::printf("getFreeChannel: no channel for type=%d, port=%d (%llu refused)\n",
                    static_cast<int>(type), static_cast<int>(static_cast<uint32_t>(key)),
                    static_cast<unsigned long long>(count));
}

// Sources that gave way so far behind the main loop that even their error answer was dropped
// (under the producers' lock).
void unanswered_note(size_t sources) {
    uint64_t count = 0;
    for (size_t i = 0; i < sources; ++i)
        if (g_unanswered_log.note(now_ms(), &count))
            std::printf("getFreeChannel: a source left unanswered%s\n",
                        repeat_suffix(count, "sources").c_str());
}

// Bytes dropped (under the producers' lock): `dropped` of the `length` a source sent, and why.
void drop_note(uint32_t type, uint64_t key, size_t dropped, size_t length, const char* why) {
    uint64_t count = 0;
    if (!dropped || !g_drop_log.note(now_ms(), &count)) return;
    std::printf("IsrReceiveBuffer error: type=0x%x, port=0x%x, dropped=%zu of %zu: %s", type,
                static_cast<uint32_t>(key), dropped, length, why);
    if (count > 1)
        std::printf(" (%llu units refused since the last line)",
                    static_cast<unsigned long long>(count));
    std::printf("\n");
}

// Room in the ring for the producer (under the producers' lock).
uint32_t ring_room(const ByteRing& ring) {
    const uint32_t write = __atomic_load_n(&ring.write, __ATOMIC_RELAXED);
    const uint32_t read = __atomic_load_n(&ring.read, __ATOMIC_ACQUIRE);
    return kRingSlots - 1 - ring_distance(read, write);
}

// Puts as many of the bytes as the ring takes; the count.
size_t ring_put_some(CommandChannel& channel, const uint8_t* bytes, size_t length) {
    size_t put = 0;
    while (put < length && ring_put(channel.ring, bytes[put]))
        ++put;
    return put;
}

// The backlog's form of a store: what the source's channel (taken for a new source) holds now.
size_t backlog_place(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length) {
    const int index = channel_for_source(type, key);
    if (index < 0) return 0;
    const size_t put = ring_put_some(g_channels[index], bytes, length);
    if (put > 0) channel_duty_stored(g_channels[index].duty);
    return put;
}

// Moves what the backlog holds into the channels that may take it; true when any byte moved.
bool backlog_drain() {
    return g_backlog.drain(backlog_place);
}

// Keeps the bytes in the backlog; what its bounds drop is reported.
void backlog_keep(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length) {
    const SourceBacklog::Dropped dropped = g_backlog.add(type, key, bytes, length);
    if (dropped.gave_way) refused_note(dropped.gave_way_type, dropped.gave_way_key);
    unanswered_note(dropped.unanswered);
    drop_note(type, key, dropped.bytes, length, "more than a source may have waiting");
}

// Stores one unit of a source (under the producers' lock): in its channel, taking one for a new
// source; what the ring cannot hold (or all of it, when every channel owes its source) waits in
// the backlog, in the source's order. Nothing here waits, and no unit is cut: the caller has made
// sure the backlog keeps what the ring does not.
void receive_locked(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length) {
    // The sources that came before it first; a source in the backlog keeps its bytes in order.
    backlog_drain();
    if (!g_backlog.holds(type, key)) {
        const int index = channel_for_source(type, key);
        if (index >= 0) {
            CommandChannel& channel = g_channels[index];
            // A channel just taken holds its old source's bytes until the main loop drops them:
            // the new source's bytes wait for that.
            const bool handing_over =
                channel.handovers.load() != channel.handovers_applied.load() &&
                __atomic_load_n(&channel.ring.read, __ATOMIC_ACQUIRE) !=
                    channel.handover_mark.load();
            const size_t put = handing_over && ring_room(channel.ring) < length
                                   ? 0
                                   : ring_put_some(channel, bytes, length);
            if (put > 0) channel_duty_stored(channel.duty);
            if (put == length) return;
            bytes += put;
            length -= put;
        }
    }
    backlog_keep(type, key, bytes, length);
}

// The rule of a unit (common/input_unit.h): a frame whose payload is refused at once ends it; a
// broken frame does not (a firmware block's bytes, sent in a datagram of their own, may hold
// frame text), and its bytes after it are read afresh.
UnitStep remote_unit_step(FrameParse result, const LinkFrame& frame) {
    if (result != FrameParse::Frame) return {};
    if (payload_refused_at_once(frame)) return {true, 0};
    return {false, remote_payload_length(frame)};
}

// Why a unit is refused whole before any of it is stored (it cannot be kept or run), nullptr when
// it is kept: it came cut by the receive, it is longer than the bytes a source may have waiting
// (it could be kept only in part, its command waiting for the cut rest), or the source's waiting
// bytes leave no room for it (it sends faster than its channel is read).
const char* unit_refusal(uint32_t type, uint64_t key, size_t length, bool cut) {
    if (cut) return "longer than the port takes";
    if (length > SourceBacklog::kSourceBytes) return "longer than the channels keep of a source";
    if (length > SourceBacklog::kSourceBytes - g_backlog.held(type, key))
        return "its sender's bytes waiting to be read fill their share";
    return nullptr;
}

// Tells the story why a unit was refused whole (the console line is drop_note's); its frame is
// answered by the main loop (gave way).
void unit_refused_story(uint32_t type, const char* why) {
    const char* unit = type == kSourceCloud    ? "cloud message"
                       : type == kSourceSerial ? "keypad link read"
                                               : "remote datagram";
    story_refusal(std::string(unit) + " refused: " + why);
}

// One unit of a source: kept as far as it can be a request, or refused whole. The bytes kept. A
// unit that came cut is kept only when a frame in it ends it before the cut (its payload is
// dropped anyway, and the frame is refused for what it is).
size_t receive_unit(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length, bool cut) {
    const size_t kept = input_unit_kept(bytes, length, remote_unit_step);
    cut = cut && kept == length;
    const char* refused = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_producers);
        refused = unit_refusal(type, key, kept, cut);
        if (refused == nullptr) {
            receive_locked(type, key, bytes, kept);
        } else {
            unanswered_note(g_backlog.refuse_whole(type, key, bytes, length));
            drop_note(type, key, length, length, refused);
        }
    }
    if (refused != nullptr) unit_refused_story(type, refused);
    arrival_note();
    return refused == nullptr ? kept : 0;
}

}  // namespace

uint64_t command_channel_arrivals() {
    return g_arrivals.count();
}

void command_channel_wait(uint64_t seen, uint32_t timeout_ms) {
    g_arrivals.wait(seen, timeout_ms);
}

void IsrReceiveBuffer(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length) {
    receive_unit(type, key, bytes, length, false);
}

size_t IsrReceiveWhole(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length) {
    return receive_unit(type, key, bytes, length, false);
}

void IsrReceiveCut(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length) {
    receive_unit(type, key, bytes, length, true);
}

size_t stream_unit_length(const uint8_t* bytes, size_t length) {
    FrameParser parser;
    parser.start = 'T';
    for (size_t i = 0; i < length; ++i) {
        LinkFrame frame{};
        const FrameParse result = frame_parser_feed(parser, bytes[i], frame);
        if (result == FrameParse::Pending) continue;
        // A frame refused at once ends here: what follows is read afresh, never as its payload.
        const UnitStep step = remote_unit_step(result, frame);
        const size_t left = length - (i + 1);
        const size_t payload = step.ends ? 0 : step.payload;
        return i + 1 + (payload < left ? payload : left);
    }
    return length;
}

void IsrReceiveStream(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        const size_t unit = stream_unit_length(bytes, length);
        receive_unit(type, key, bytes, unit, false);
        bytes += unit;
        length -= unit;
    }
}

bool channel_put_byte(uint32_t type, uint64_t key, uint8_t byte) {
    return receive_unit(type, key, &byte, 1, false) == 1;
}

std::vector<SourceBacklog::GaveWay> command_channel_gave_way_take() {
    std::lock_guard<std::mutex> guard(g_producers);
    return g_backlog.take_gave_way();
}

uint8_t channel_find(uint32_t type, uint64_t key) {
    std::lock_guard<std::mutex> guard(g_producers);
    const int index = find_channel(type, key);
    return index < 0 ? kChannelNotFound : static_cast<uint8_t>(index);
}

namespace {

// Drops the old source's unread bytes once the channel has changed hands; true when it had.
bool handover_apply(CommandChannel& channel) {
    if (channel.handovers.load(std::memory_order_acquire) == channel.handovers_seen) return false;
    uint32_t handovers;
    uint32_t mark;
    {
        // The count, the mark and the new owner of one hand-over, read together.
        std::lock_guard<std::mutex> guard(g_producers);
        handovers = channel.handovers.load(std::memory_order_acquire);
        mark = channel.handover_mark.load(std::memory_order_relaxed);
        channel.reading = CommandSource{channel.type.load(), channel.key.load()};
    }
    channel.handovers_seen = handovers;
    channel.parser_restart = true;
    uint32_t read = __atomic_load_n(&channel.ring.read, __ATOMIC_RELAXED);
    uint32_t write = __atomic_load_n(&channel.ring.write, __ATOMIC_ACQUIRE);
    uint32_t to_mark = ring_distance(read, mark);
    uint32_t to_write = ring_distance(read, write);
    if (to_mark <= to_write) {
        __atomic_store_n(&channel.ring.read, mark, __ATOMIC_RELEASE);
    } else if (ring_distance(mark, read) == 1 && to_write < kRingSlots - 1) {
        // The new source's first byte was taken just before the hand-over was seen: give it back
        // (its slot cannot have been reused, the producer stops one slot short of `read`).
        __atomic_store_n(&channel.ring.read, mark, __ATOMIC_RELEASE);
    }
    // A new source's bytes waiting for the room the old bytes took can go in now.
    channel.handovers_applied.store(handovers, std::memory_order_release);
    return true;
}

}  // namespace

bool command_channel_handover_take(int index) {
    CommandChannel& channel = g_channels[index];
    handover_apply(channel);
    bool restart = channel.parser_restart;
    channel.parser_restart = false;
    return restart;
}

int command_channel_get(int index, uint8_t& byte) {
    CommandChannel& channel = g_channels[index];
    // The count is read before the hand-overs are applied: one that comes between the two is then
    // seen after the byte is taken. Read after, it would hide a hand-over that came just after the
    // apply, and the new source's first byte would go to the old source's parse.
    const uint32_t handovers = channel.handovers.load(std::memory_order_acquire);
    handover_apply(channel);
    // The bytes are a new source's now: none of them may reach the old source's parse.
    if (channel.parser_restart) return -1;
    if (!ring_get(channel.ring, byte)) return 0;
    if (channel.handovers.load(std::memory_order_acquire) == handovers) return 1;
    // It changed hands as the byte was taken: a new source's first byte goes back to the ring
    // (handover_apply), an old source's goes with its other unread bytes.
    handover_apply(channel);
    return -1;
}

void command_channel_touch(int index) {
    __atomic_store_n(&g_channels[index].last_time, static_cast<uint32_t>(now_ms()),
                     __ATOMIC_RELAXED);
    g_executed_source = g_channels[index].reading;
}

uint32_t answer_channel_type() {
    return g_executed_source.type;
}

int command_channel_current() {
    return g_current;
}
CommandSource command_source_current() {
    return g_current_source;
}
void command_channel_current_set(int index) {
    if (index < 0 || index >= kCommandChannelCount) return;
    handover_apply(g_channels[index]);
    g_current = index;
    g_current_source = g_channels[index].reading;
}
void command_channel_frame_taken(int index) {
    if (index < 0 || index >= kCommandChannelCount) return;
    g_current = index;
    g_current_source = g_channels[index].reading;
}
void command_request_source_set(int index, CommandSource source) {
    if (index >= 0 && index < kCommandChannelCount) g_current = index;
    g_current_source = source;
}

size_t channel_read(uint8_t* buffer, size_t count, int tries) {
    CommandChannel& channel = g_channels[g_current];
    const uint32_t handovers = channel.handovers.load(std::memory_order_acquire);
    // The channel changed hands after the frame was taken: its payload is gone with the old source.
    if (handovers != channel.handovers_seen) return 0;
    size_t got = 0;
    int empty_waits = 0;
    while (got < count) {
        // A payload never continues across a change of source.
        if (channel.handovers.load(std::memory_order_acquire) != handovers) break;
        uint8_t byte = 0;
        if (ring_get(channel.ring, byte)) {
            // Changed hands as it was taken: the byte is the new source's first, given back.
            if (channel.handovers.load(std::memory_order_acquire) != handovers) {
                handover_apply(channel);
                break;
            }
            buffer[got++] = byte;
            continue;
        }
        delay_ms(2);
        if (++empty_waits >= tries + 2) break;
    }
    return got;
}

void channel_send(const uint8_t* bytes, size_t length) {
    if (g_current_source.type == kSourceUdp1000)
        udp1000_send(g_current_source.key, bytes, length);
    else if (g_current_source.type == kSourceUdp2000)
        udp2000_send(g_current_source.key, bytes, length);
    else if (g_current_source.type == kSourceCloud)
        remote_hooks().zel_publish(bytes, length);
}

void channel_send_udp1000(const uint8_t* bytes, size_t length) {
    if (g_current_source.type == kSourceUdp1000) udp1000_send(g_current_source.key, bytes, length);
}

size_t channel_read_bracketed(char* buffer, size_t capacity, int tries) {
    if (!buffer || capacity < 3) return 0;  // "[]" and its terminator at least
    buffer[0] = 0;
    uint8_t byte = 0;
    if (channel_read(&byte, 1, tries) != 1 || byte != '[') return 0;
    size_t length = 0;
    buffer[length++] = '[';
    while (length < capacity - 1) {
        if (channel_read(&byte, 1, tries) != 1) break;
        buffer[length++] = static_cast<char>(byte);
        if (byte == ']') {
            buffer[length] = 0;
            return length;
        }
    }
    buffer[0] = 0;
    return 0;
}

size_t channel_read_exact(uint8_t* buffer, size_t length, int tries) {
    if (!buffer || length == SIZE_MAX) return 0;  // length + 1 must not wrap
    return channel_read(buffer, length + 1, tries) == length + 1 ? length : 0;
}

uint8_t bytes_sum(const uint8_t* buffer, size_t count) {
    return sum_of_bytes(buffer, count);
}

bool zel_mqtt_connected() {
    return remote_hooks().zel_mqtt_online_get();
}

void command_channels_reset() {
    command_channels_init();
    std::lock_guard<std::mutex> guard(g_producers);
    for (auto& channel : g_channels)
        channel_reset(channel);
    g_backlog.clear();
    g_drop_log = RepeatLimit(kChannelLogPeriodMs);
    g_handover_log = RepeatLimit(kChannelLogPeriodMs);
    g_refused_log = RepeatLimit(kChannelLogPeriodMs);
    g_unanswered_log = RepeatLimit(kChannelLogPeriodMs);
    g_current = kCommandChannelCount - 1;
    g_current_source = CommandSource{};
    g_executed_source = CommandSource{};
}
