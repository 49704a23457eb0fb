// The five remote-command channels.
//
// Every source of remote-control frames (a PC on UDP port 1000 or 2000, the keypad board's serial
// link, the cloud) gets one channel: a byte ring with the source's identity. Receive threads only
// append bytes; the main loop parses and executes the frames and answers through channel_send.
//
// A channel that changes hands (a sixth source takes the least recently active one) must not pass
// the old source's unread bytes or half-parsed frame on to the new one: the hand-over is recorded
// and the consumer drops the old bytes (command_channel_handover_take) before it reads on; the old
// source's half-parsed frame moves with that source (common/channel_handover.h), not lost.
//
// Answers go to the source that sent the request, whoever owns the channel by the time the
// answer leaves: the consumer keeps the owner of the bytes it is reading (taken with the
// hand-over it applied), and the frame being executed carries that owner as its source.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/byte_ring.h"
#include "common/channel_duty.h"
#include "common/source_backlog.h"
#include "common/source_key.h"

enum CommandSourceType : uint32_t {
    kSourceUdp1000 = 0,
    kSourceSerial = 2,
    kSourceCloud = 4,
    kSourceUdp2000 = 5,
    kSourceFree = 6,
};

constexpr int kCommandChannelCount = 5;
// A channel goes to a new source only when it owes its source nothing (channel_duty.h): every
// byte read (a half frame of it is parked by the main loop). A source sending faster than its
// channel is read waits in the backlog behind those that waited longer (source_backlog.h), so the
// channels rotate among more sources than there are channels.
// Repeated drop and hand-over lines are printed at most once per period, with a count.
constexpr uint32_t kChannelLogPeriodMs = 5000;
// Period of the per-answer and per-request console lines under a flood (one a second at most).
constexpr uint32_t kAnswerLogPeriodMs = 1000;

// Who sent the bytes: the channel type and the source key (UDP address and port, else 0).
struct CommandSource {
    uint32_t type = kSourceFree;
    uint64_t key = 0;
};

struct CommandChannel {
    // Written by the producers under their lock, read by the main thread at any time.
    std::atomic<uint32_t> type{kSourceFree};
    std::atomic<uint64_t> key{0};
    ByteRing ring;
    uint32_t last_time = 0;  // now_ms of the last frame executed from this channel
    ChannelDuty duty;        // under the producers' lock: what the channel owes its source
    // Hand-over record: written by the producer that takes the channel, read by the consumer.
    std::atomic<uint32_t> handovers{0};
    std::atomic<uint32_t> handover_mark{0};      // ring write index where the new source begins
    std::atomic<uint32_t> handovers_applied{0};  // written by the consumer once it dropped them
    uint32_t handovers_seen = 0;                 // consumer side
    bool parser_restart = false;                 // consumer side: a hand-over not yet reported
    CommandSource reading;                       // consumer side: owner of the bytes being read
};

// The address (network order) and port of a UDP source's key (udp_source_key).
inline uint32_t source_key_address(uint64_t key) {
    uint32_t address = 0;
    uint16_t port = 0;
    udp_key_address(key, address, port);
    return address;
}
inline uint16_t source_key_port(uint64_t key) {
    return static_cast<uint16_t>(key >> 32);
}

// Creates the five free channels once; later calls do nothing.
void command_channels_init();
CommandChannel& command_channel(int index);

// Producers: append one unit of input (a datagram, a cloud message, a frame of a serial read) to
// the channel of (type, key), taking a channel for a new source. None of them waits: when every
// channel still owes its source, a new source's bytes wait in the backlog (source_backlog.h) until
// the main loop has read a channel out, and so does what a source's ring cannot hold yet. A unit is
// kept as far as it can be a request (common/input_unit.h: a frame whose payload is refused at once
// ends it, the rest of the unit is dropped), and one the channels cannot keep whole (longer than
// the 8 KB a source may have waiting) is refused whole and answered; either way the source's next
// unit is read as new input.
void IsrReceiveBuffer(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length);
// The same, answering the bytes kept (0 when refused whole).
size_t IsrReceiveWhole(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length);
// A datagram that came cut (longer than the port takes): refused whole, its start answered.
void IsrReceiveCut(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length);
// One read of a serial link (the keypad board's): a read ends wherever the line paused, so its
// units are the frames in it, each with the payload it announces as far as the read holds it (the
// bytes before a frame go with it, the bytes after the last with the last). A frame that cannot be
// run costs only itself, and the frames before and after it in the same read are served.
void IsrReceiveStream(uint32_t type, uint64_t key, const uint8_t* bytes, size_t length);
// The bytes of a serial read's first unit.
size_t stream_unit_length(const uint8_t* bytes, size_t length);
// Arrivals: every stored datagram counts one. The main loop notes the count before a pass and
// then waits for a newer one, at most `timeout_ms`, so a remote request is taken up as soon as
// it comes.
uint64_t command_channel_arrivals();
void command_channel_wait(uint64_t seen, uint32_t timeout_ms);
// Assigns a channel to a new source: the first free one, else the least recently active among
// those that owe their source nothing (channel_duty.h). -1 when none may change hands.
int getFreeChannel(uint32_t type, uint64_t key);
// The main loop has read the channel as far as it could: `unfinished` when a frame or a payload of
// it is still incomplete. Once everything stored is read the channel owes its source nothing and
// may go to a new source; sources waiting in the backlog then take the channels they may. True when
// bytes of the backlog went into a channel (the main loop reads the channels again).
bool command_channel_settle(int index, bool unfinished);

// Consumer side (main thread): the sources whose bytes gave way in the backlog (its bounds) since
// the last call, with the start of what they sent, so that a frame they began is answered.
std::vector<SourceBacklog::GaveWay> command_channel_gave_way_take();

// Consumer side (main thread). Returns true once after the channel changed hands; the old
// source's unread bytes are then gone, and the caller parks the old source's unfinished frame and
// takes up the new one's (`reading` is the new owner). A parser calls it before each byte it takes.
bool command_channel_handover_take(int index);
// One byte of the channel's ring: 1, or 0 when empty. Bytes of a previous owner are never given,
// and no byte of a new owner before its hand-over was taken: -1 (no byte) until then.
int command_channel_get(int index, uint8_t& byte);
// Marks a frame of the channel as executed now (the age used to pick a channel to take over) and
// remembers the channel's source as that of the last executed frame.
void command_channel_touch(int index);

// The channel whose frames are being executed, and the source that answers go to.
int command_channel_current();
CommandSource command_source_current();
// Makes `index` current after dropping what a hand-over left; the source is the channel's owner.
void command_channel_current_set(int index);
// Makes `index` current for a frame just read from it: the source is the owner of its bytes.
void command_channel_frame_taken(int index);
// Makes a remembered request current again (a payload finished on a later pass).
void command_request_source_set(int index, CommandSource source);

// Payload bytes that follow a frame, from the current channel: stops at `count` bytes or after the
// (tries + 2)-th time the ring was found empty (2 ms apart).
size_t channel_read(uint8_t* buffer, size_t count, int tries);
// An answer to the current request's source, one message: datagrams to a PC, one published
// message to the cloud (every answer a PC would get, the cloud gets too); the keypad board's link
// takes none.
void channel_send(const uint8_t* bytes, size_t length);

// The cloud client's connection flag.
bool zel_mqtt_connected();

// Helpers for board tools and PC utilities that speak over the channels; the command set itself
// does not use them.
constexpr uint8_t kChannelNotFound = 255;
// Index of the channel of (type, key), or kChannelNotFound.
uint8_t channel_find(uint32_t type, uint64_t key);
// Producer side: one byte for the channel of (type, key), taking a channel for a new source like
// IsrReceiveBuffer. False when the ring was full and the byte was dropped.
bool channel_put_byte(uint32_t type, uint64_t key, uint8_t byte);
// An answer to the current request's source only when that source is on UDP port 1000.
void channel_send_udp1000(const uint8_t* bytes, size_t length);
// A text "[...]" from the current channel, brackets included, zero-terminated in `buffer` (which
// holds `capacity` bytes, so at most capacity - 1 characters). Its length, or 0 when the first byte
// is not '[' (that byte is used up), when ']' has not come within the tries of channel_read, or
// when the text does not fit (the rest stays in the channel).
size_t channel_read_bracketed(char* buffer, size_t capacity, int tries);
// `length` data bytes and their sum byte (length + 1 bytes into `buffer`): `length` when all
// arrived, else 0. The sum is left to the caller.
size_t channel_read_exact(uint8_t* buffer, size_t length, int tries);
// The source type of the channel whose frame was executed last (kSourceFree before any frame).
uint32_t answer_channel_type();
// The sum of `count` bytes modulo 256.
uint8_t bytes_sum(const uint8_t* buffer, size_t count);

// Tests: all channels free again.
void command_channels_reset();
