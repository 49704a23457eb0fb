/*
 * Builds the engine's answers and sends them to whoever asked. The dispatcher leaves the request,
 * its sender and the answer frame in the shared objects here, a handler puts its JSON text in the
 * shared buffer, and the send functions encode the header, join the parts and pass them on in
 * datagrams. The frames and the JSON buffer have no lock, so answers are to be built on the
 * command thread; the send lock covers the sending, which the local pipe's output shares. A sink,
 * when set, replaces the socket.
 */
#include "mediacore/commands/command_replies.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "platform/cjsonobject/cjson_object.h"
#include "platform/host_paths.h"

namespace {

LinkFrame request_frame{};
LinkFrame reply_frame{};
ChannelOwner request_owner;
// "<F", 16 digits and ">" make 19 characters, and the closing zero fills the 20th.
char header_text[20] = {};
char json_buffer[kJsonReplySize] = {};
// Room for the longest text with the 19-character header before it and the trailer byte after it.
uint8_t send_buffer[kJsonReplySize + 32] = {};
// Scratch copy of the datagram being sent, shared by all callers of udp_send_to; this is why they
// must hold send_lock.
uint8_t datagram[kDatagramSize] = {};
std::mutex send_lock;
int socket_fd = -1;
ReplySink sink;

// A request that came through the local pipe has no UDP address in its owner, so its answer is
// dropped here without an error.
void send_to_owner(const uint8_t* data, size_t length) {
    if (request_owner.type != kSourceUdp) return;
    udp_send_to(request_owner.key, data, length);
}

// Address and serial are taken from the request at the last moment, so the sender can match the
// answer to it. The command and data bytes must already be set in reply_frame.
void finish_header() {
    reply_frame.addr = request_frame.addr;
    reply_frame.serial = request_frame.serial;
    frame_hex_encode(reply_frame, header_text);
}

}  // namespace

LinkFrame& cmd_request() {
    return request_frame;
}
LinkFrame& cmd_reply() {
    return reply_frame;
}
ChannelOwner& cmd_request_owner() {
    return request_owner;
}

void reply_header_prepare() {
    std::memset(header_text, '0', sizeof header_text);
    header_text[0] = '<';
    header_text[1] = 'F';
    header_text[18] = '>';
    header_text[19] = '\0';
}

void reply_socket_set(int fd) {
    socket_fd = fd;
}

// The lock keeps a sink from being replaced while it runs. Since a sink is called with the lock
// held, it must not call a function here that takes it.
void reply_sink_set(ReplySink new_sink) {
    std::lock_guard<std::mutex> hold(send_lock);
    sink = std::move(new_sink);
}

std::mutex& reply_send_lock() {
    return send_lock;
}

// The key holds the address in network order and the port in host order, so just the port is
// converted. A length of 3000 leaves as 1152, 1152 and 696 bytes; a length of 0 sends nothing.
void udp_send_to(uint64_t key, const uint8_t* data, size_t length) {
    uint32_t address = 0;
    uint16_t port = 0;
    udp_key_address(key, address, port);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    while (length > 0) {
        size_t chunk = length > kDatagramSize ? kDatagramSize : length;
        std::memcpy(datagram, data, chunk);
        if (sink) {
            sink(key, datagram, chunk);
        } else if (socket_fd >= 0) {
            ::sendto(socket_fd, datagram, chunk, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        data += chunk;
        length -= chunk;
    }
}

void reply_header_send() {
    reply_frame.cmd = request_frame.cmd;
    finish_header();
    std::lock_guard<std::mutex> hold(send_lock);
    send_to_owner(reinterpret_cast<const uint8_t*>(header_text), kLinkFrameTextSize);
}

void reply_error_send() {
    reply_frame.d0 = reply_frame.d1 = reply_frame.d2 = reply_frame.d3 = 0xFF;
    reply_header_send();
}

// The frame's data bytes must already hold the text length plus one for the trailer, low byte
// first, as command_route sets them: 300 characters give 301, so d2 is 0x2D and d3 is 0x01.
void reply_json_send() {
    finish_header();
    size_t n = std::strlen(json_buffer);
    if (n > kJsonReplySize - 1) n = kJsonReplySize - 1;
    std::memcpy(send_buffer, header_text, kLinkFrameTextSize);
    std::memcpy(send_buffer + kLinkFrameTextSize, json_buffer, n);
    send_buffer[kLinkFrameTextSize + n] = kJsonTrailer;
    // Cleared so that a later handler that writes nothing does not send this answer again.
    std::memset(json_buffer, 0, sizeof json_buffer);
    std::lock_guard<std::mutex> hold(send_lock);
    send_to_owner(send_buffer, kLinkFrameTextSize + n + 1);
}

char* json_reply_buffer() {
    return json_buffer;
}

size_t json_reply_set(const std::string& text) {
    std::memset(json_buffer, 0, sizeof json_buffer);
    // At most 102399 bytes are copied, so a zero stays at the end for the strlen in
    // reply_json_send.
    size_t n = text.size() < kJsonReplySize - 1 ? text.size() : kJsonReplySize - 1;
    std::memcpy(json_buffer, text.data(), n);
    return n;
}

int engine_ack_build() {
    return engine_ack_build(0, "success");
}

int engine_ack_build(int code, const char* msg) {
    neb::CJsonObject ack;
    // The code is added as text, so success reads "0" in quotes and not a bare number.
    ack.Add("code", std::to_string(code));
    ack.Add("deviceUuid", kDeviceUuid);
    ack.Add("msg", msg);
    return static_cast<int>(json_reply_set(ack.ToString()));
}

void reply_echo_send() {
    reply_frame = request_frame;
    finish_header();
    std::lock_guard<std::mutex> hold(send_lock);
    send_to_owner(reinterpret_cast<const uint8_t*>(header_text), kLinkFrameTextSize);
}

void reply_status_send(int status) {
    if (status == 6) {
        reply_echo_send();
    } else {
        reply_error_send();
    }
}

void reply_send_peers(const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> hold(send_lock);
    for (int documented : {1001, 1002}) {
        uint16_t port = static_cast<uint16_t>(host::port(documented));
        uint64_t key = udp_source_key(htonl(INADDR_LOOPBACK), port);
        // The current sender is left out so that it does not get the same bytes twice when
        // reply_send_current_and_peers has already served it.
        if (request_owner.type == kSourceUdp && request_owner.key == key) continue;
        udp_send_to(key, data, length);
    }
}

void reply_send_current_and_peers(const uint8_t* data, size_t length) {
    if (request_owner.type != kSourceUdp) return;
    {
        // The lock is released before reply_send_peers takes it again; std::mutex is not
        // recursive, so holding it across that call would deadlock.
        std::lock_guard<std::mutex> hold(send_lock);
        udp_send_to(request_owner.key, data, length);
    }
    reply_send_peers(data, length);
}

void frame_data_hex(const LinkFrame& frame, char* text) {
    // snprintf puts its zero at index 8, where the carriage return then replaces it; the caller's
    // text needs 11 bytes.
    std::snprintf(text, 11, "%02x%02x%02x%02x", frame.d0, frame.d1, frame.d2, frame.d3);
    text[8] = '\r';
    text[9] = '\n';
    text[10] = '\0';
}

char device_uuid_char(int position) {
    return position >= 0 && position < static_cast<int>(kDeviceUuidLength) ? device_uuid[position]
                                                                           : '\0';
}

// Takes the lock itself, unlike udp_send_to, so it must not be called with the lock held. The
// bytes go out straight from the caller's memory in one piece.
void udp_send_raw(const uint8_t* data, size_t length, uint32_t address, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    std::lock_guard<std::mutex> hold(send_lock);
    if (sink) {
        sink(udp_source_key(address, port), data, length);
    } else if (socket_fd >= 0) {
        ::sendto(socket_fd, data, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
}

void reply_bytes_noop_1(const uint8_t*, size_t) {}
void reply_bytes_noop_2(const uint8_t*, size_t) {}
