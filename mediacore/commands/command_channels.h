// The engine's five input channels of framed commands.
//
// Each sender gets a channel: a byte ring with the sender's identity. The receive thread appends
// datagrams under the table lock; the command thread takes bytes (also under that lock, so that a
// channel changing hands is emptied atomically) and parses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/channel_duty.h"
#include "common/frame_parser.h"
#include "common/frame_payload.h"
#include "common/link_frame.h"
#include "common/source_backlog.h"
#include "common/source_key.h"
#include "mediacore/commands/pipe_ring.h"

constexpr int kCommandChannels = 5;
// A request of the largest payload (4096 bytes) comes as one datagram of 4115 bytes: a channel
// holds it whole, with room to spare for the next one.
constexpr size_t kChannelRingSize = 8192;

enum CommandSourceType : uint32_t {
    kSourceUdp = 0,   // a sender on the command port
    kSourcePipe = 2,  // the local pipe
    kSourceFree = 5,
};

// Who sent a frame: answers go to UDP owners only.
struct ChannelOwner {
    uint32_t type = kSourceFree;
    uint64_t key = 0;
};

// A payload announced by a channel's frame that has not come in full yet, with the frame's sender
// (command thread only). The frame waits in it while the command thread serves the other channels;
// a refused payload's bytes are counted off here instead of being parsed.
struct ChannelPayload {
    FramePayload record;
    ChannelOwner owner;
};

// Runs once: every channel free, empty, time 0.
void cmd_channels_init();
// Back to the state before cmd_channels_init (tests).
void cmd_channels_reset();

// Appends a datagram to the channel of (type, key), taking one when the source is new. Nothing here
// waits: when every channel still owes its source, a new source's bytes wait in the backlog
// (source_backlog.h) until the command thread has read a channel out, and so does what a
// channel's ring cannot hold yet. A datagram is kept as far as it can be a request
// (common/input_unit.h: a broken frame, or one announcing a payload longer than
// kPayloadBufferSize, ends it and the rest is dropped); one the backlog could keep only in part is
// refused whole and answered. Either way the sender's next datagram is read as new input.
void IsrReceiveBuffer(uint32_t type, uint64_t key, const uint8_t* data, size_t length);
// A datagram that came cut (longer than the port takes): refused whole, its start answered.
void IsrReceiveCut(uint32_t type, uint64_t key, const uint8_t* data, size_t length);
// The payload bytes a frame announces (E0, E1, F0, F1), 0 for the other commands.
uint32_t cmd_frame_payload_length(const LinkFrame& frame);
// Gives a channel to a new source (table lock held by the caller): the first free one, else the
// one whose last good frame is oldest among those that owe their source nothing (channel_duty.h:
// every byte read; a half frame of it is parked by the command thread); -1 when none may change
// hands. The channel is emptied when it changes hands.
int getFreeChannel(uint32_t type, uint64_t key);
// The command thread has read the channel as far as it could: `unfinished` when a frame or a
// payload of it is still incomplete. Once everything stored is read, the channel owes its source
// nothing and may go to a new source; sources waiting in the backlog then take the channels they
// may. True when bytes of the backlog went into a channel (the thread reads the channels again).
bool cmd_channel_settle(int index, bool unfinished);

// The sources whose bytes gave way in the backlog (its bounds) since the last call, with the start
// of what they sent, so that a frame they began is answered. Command thread only.
std::vector<SourceBacklog::GaveWay> cmd_channels_gave_way_take();

// Every stored datagram wakes the command loop (command_loop_wake), so a request is handled as
// soon as it comes.

// Milliseconds until a channel's waiting payload runs out of time (its frame is then finished or
// its discard ends), at most `cap`; `cap` when none waits. Command thread only.
uint32_t cmd_channels_payload_wait_ms(const PayloadPolicy& policy, uint32_t cap);

// The current channel: the one whose frame is being handled.
int cmd_current_channel();
void cmd_current_channel_set(int index);

// Takes one byte of a channel: 1 and the byte, 0 when empty. When the channel changed hands since
// the last take -1 is answered (no byte): the old owner's unread bytes are gone, and the caller
// parks its unfinished frame. `owner`, when given, is the owner of the byte (after a hand-over the
// new owner), read under the same lock.
int cmd_channel_take(int index, uint8_t& byte, ChannelOwner* owner = nullptr);
// Reads payload bytes from the current channel until `length` are read; each empty poll sleeps
// 2 ms, and it gives up after more than budget + 1 empty polls. Stops early when the channel
// changes hands. Answers the count read.
size_t cmd_channel_read(uint8_t* buffer, size_t length, int budget);

ChannelOwner cmd_channel_owner(int index);
ChannelPayload& cmd_channel_payload(int index);
// The channel's "<T" frame parser (command thread only).
FrameParser& cmd_channel_parser(int index);
void cmd_channel_touch(int index, uint32_t now);
uint32_t cmd_channel_last_time(int index);
size_t cmd_channel_pending(int index);

// The single-channel lock: a time stamp, 0 when not held; nothing sets it in the engine.
bool channel_lock_held();
void channel_lock_set(uint32_t stamp, int channel);
int channel_lock_channel();
