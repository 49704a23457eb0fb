// Answers on the engine's command channel: "<F" frames, JSON answers with their 0x61 trailer,
// the common acknowledgement, the error answer, and the datagram sender.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "common/link_frame.h"
#include "mediacore/commands/command_channels.h"
#include "mediacore/commands/device_uuid.h"

constexpr size_t kJsonReplySize = 102400;
constexpr size_t kDatagramSize = 1152;
constexpr uint8_t kJsonTrailer = 0x61;

// The frame being handled, its answer, and who sent it (taken when the frame was complete, so
// that the answer reaches that sender even if the channel changed hands meanwhile).
LinkFrame& cmd_request();
LinkFrame& cmd_reply();
ChannelOwner& cmd_request_owner();

// Prepares the header text ("<F", 16 digits, ">").
void reply_header_prepare();

// The socket the answers leave through (the command port's); -1 = none.
void reply_socket_set(int fd);
// Tests catch the datagrams here instead of the socket (key, bytes, length); empty = socket.
using ReplySink = std::function<void(uint64_t, const uint8_t*, size_t)>;
void reply_sink_set(ReplySink sink);

// Held around every answer, all its datagrams together.
std::mutex& reply_send_lock();

// Sends to the sender in the key, cut into datagrams of at most 1152 bytes. The caller holds
// reply_send_lock().
void udp_send_to(uint64_t key, const uint8_t* data, size_t length);

// Header-only answer: bytes 0-1 from the request, byte 2 the request's command, 3-6 as they stand.
void reply_header_send();
// Error answer: bytes 3-6 = 0xFF.
void reply_error_send();
// JSON answer: header, the text in the JSON reply buffer, then 0x61; the buffer is cleared.
void reply_json_send();

// The handlers' JSON text.
char* json_reply_buffer();
// Copies text into the buffer (cut to fit): its length.
size_t json_reply_set(const std::string& text);

// The common acknowledgement {"code","deviceUuid","msg"}; the length of its text.
int engine_ack_build();
int engine_ack_build(int code, const char* msg);

// Answer helpers that the engine's commands do not use.
// Header-only answer echoing the request's bytes 0-6.
void reply_echo_send();
// The echo when status is 6, else the error answer.
void reply_status_send(int status);
// Sends to UDP ports 1001 and 1002 of 127.0.0.1, leaving out the current sender.
void reply_send_peers(const uint8_t* data, size_t length);
// Sends to the current UDP sender first, then to the peers; nothing for other senders.
void reply_send_current_and_peers(const uint8_t* data, size_t length);
// Bytes 3-6 of a frame as 8 lower-case hex digits, CR LF and a zero (11 bytes).
void frame_data_hex(const LinkFrame& frame, char* text);
// One character of the device identifier ('\0' past its end).
char device_uuid_char(int position);
// One datagram to an IPv4 address (network order) and port, not cut.
void udp_send_raw(const uint8_t* data, size_t length, uint32_t address, uint16_t port);
// Two operations with the answer helpers' (data, length) shape that do nothing; nothing calls them.
void reply_bytes_noop_1(const uint8_t* data, size_t length);
void reply_bytes_noop_2(const uint8_t* data, size_t length);
