/*
 * Sends VISCA camera commands over one UDP socket and reads the answers that a receive thread
 * collects. A command's body is built behind a free first byte; send_packet fills in that address
 * byte, adds the terminator and, where the channel calls for it, a VISCA-over-IP header. The
 * receive thread finds the channel by the sender's address, cuts the datagram into messages and
 * puts them in that channel's slot, where visca_get_reply waits for them. The selected channel
 * decides both destination and slot, so it must stay the same between sending and reading. Nothing
 * leaves before visca_udpecho_init has opened the port.
 */
#include "panelui/network/visca.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

#include "common/time_util.h"
#include "panelui/network/camera_channels.h"
#include "panelui/network/visca_family.h"
#include "panelui/runtime/log_text.h"
#include "platform/host_paths.h"
#include "platform/repeat_limit.h"
#include "platform/thread_start.h"

namespace {

constexpr size_t kReceiveBuffer = 4048;
constexpr uint32_t kBackoffFirstMs = 10;
constexpr uint32_t kBackoffMaxMs = 1000;

// -1 means the port is closed. This doubles as the open flag: init returns early when it is set,
// and sends are dropped when it is not.
std::atomic<int> g_socket{-1};
std::atomic<bool> g_stop{false};
// Never destroyed while running: the receive thread outlives every caller of a running program.
std::thread* g_receiver = nullptr;
std::atomic<uint32_t> g_last_send{0};
std::atomic<bool> g_foreign_refused_noted{false};

// A raw message begins with an address byte whose top bit is set, so a first byte of 0x01 or 0x02
// can only be a header.
bool over_ip_header(const uint8_t* b, size_t n) {
    return n >= 8 && (b[0] == 0x01 || b[0] == 0x02);
}

// Raw VISCA bytes: each message ends with its 0xFF; an unterminated tail is dropped.
void split_raw(const uint8_t* b, size_t n, void (*deliver)(const uint8_t*, size_t, void*),
               void* user) {
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        // The rest of the datagram is given up here, but messages delivered before this point stay
        // delivered.
        if (i - start + 1 > kViscaReplyMax) return;  // longer than any reply: not VISCA
        if (b[i] == 0xFF) {
            // 90 41 FF 90 51 FF gives two messages of three bytes each: the first ends at index 2,
            // and the next starts at index 3.
            deliver(b + start, i - start + 1, user);
            start = i + 1;
        }
    }
}

void deliver_to_slot(const uint8_t* message, size_t length, void* user) {
    // The pointer leads to the caller's channel number, which only has to live as long as the
    // split, since delivery happens within that call.
    const int channel = *static_cast<int*>(user);
    camera_slot_put(channel, CameraReply(message, message + length));
}

// The console lines of every datagram sent or received, bounded: the first datagram's at once,
// then at most one datagram's lines per period, carrying how many datagrams they stand for. Any
// thread.
class DatagramLog {
  public:
    // True when the lines of this datagram are due; `suffix` then ends the line with the count.
    bool due(std::string* suffix) {
        std::lock_guard<std::mutex> guard(lock_);
        uint64_t count = 0;
        if (!limit_.note(now_ms(), &count)) return false;
        *suffix = repeat_suffix(count, "datagrams");
        return true;
    }
    void reset() {
        std::lock_guard<std::mutex> guard(lock_);
        limit_ = RepeatLimit(kViscaLogPeriodMs);
    }

  private:
    std::mutex lock_;
    RepeatLimit limit_{kViscaLogPeriodMs};
};
// Each direction has its own limit, so a burst of received datagrams does not use up the line due
// for a sent one.
DatagramLog g_send_log;
DatagramLog g_receive_log;
DatagramLog g_foreign_log;

std::string ip_text(uint32_t ip_network_order) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr addr{};
    addr.s_addr = ip_network_order;
    inet_ntop(AF_INET, &addr, text, sizeof text);
    return text;
}

// The sender of the last datagram received (or the address stored in its place).
std::atomic<uint32_t> g_remote_ip{0};  // network order
// Host byte order, unlike the address beside it; camera_slot_find is given the same mix.
std::atomic<uint16_t> g_remote_port{0};

// A datagram from (ip, port) into the slot of its camera; dropped when no channel has it.
void deliver_datagram(uint32_t ip_network_order, uint16_t port, const uint8_t* bytes, size_t n) {
    const int channel = camera_slot_find(ip_network_order, port);
    if (channel < 0) {
        std::string suffix;
        if (g_foreign_log.due(&suffix)) std::printf("Camera get invalid ch%s\n", suffix.c_str());
        return;
    }
    // The callback takes a plain void pointer, so it needs a copy that is not const.
    int target = channel;
    visca_split_datagram(bytes, n, deliver_to_slot, &target);
}

void note_send_error(const char* what) {
    // One flag serves the whole process: after the first error, later ones are not printed,
    // whatever their reason.
    static std::atomic<bool> noted{false};
    if (!noted.exchange(true)) std::printf("visca %s: %s\n", what, std::strerror(errno));
}

// A received datagram on the console: its sender, its bytes as text (up to the first zero byte)
// and its length.
void receive_lines(const sockaddr_in& from, const uint8_t* bytes, size_t n) {
    std::string suffix;
    // Asked before any text is built, so a datagram whose lines are not due costs little.
    if (!g_receive_log.due(&suffix)) return;
    const int port = ntohs(from.sin_port);
    const uint32_t ip = from.sin_addr.s_addr;
    const char* text = reinterpret_cast<const char*>(bytes);
    std::printf("[%s : %d]#", ip_text(ip).c_str(), port);
    std::printf("--rem_port=%d\n", port);
    // The received bytes carry no terminator of their own, so strnlen keeps the text within the n
    // bytes that arrived.
    std::printf("--recv:%s ,len:%d\n", log_text(text, strnlen(text, n)).c_str(),
                static_cast<int>(n));
    std::printf("recv_rem_port=%d,IP=%d,0x%x%s\n", port, static_cast<int>(ip), ip, suffix.c_str());
}

// A datagram about to be sent on the console: the last one of a send also shows its bytes.
void send_lines(const sockaddr_in& to, const uint8_t* bytes, size_t n, bool last) {
    std::string suffix;
    if (!g_send_log.due(&suffix)) return;
    if (last) {
        std::printf("==dbg %s,%d :", "to_viscaudp", 67);
        for (size_t i = 0; i < n; ++i)
            std::printf("%02x ", bytes[i]);
        std::printf("\n");
    }
    const int port = ntohs(to.sin_port);
    const uint32_t ip = to.sin_addr.s_addr;
    std::printf("send_rem_port=%d,IP=%d,0x%x%s\n", port, static_cast<int>(ip), ip, suffix.c_str());
    std::printf("\nto[%s : %d]\n", ip_text(ip).c_str(), port);
}

void receive_loop(int fd) {
    uint8_t buffer[kReceiveBuffer];
    uint32_t backoff = 0;
    bool error_noted = false;
    while (!g_stop.load()) {
        pollfd p{fd, POLLIN, 0};
        // The 100 ms limit lets the loop look at g_stop even when no camera sends anything;
        // shutdown's join depends on it.
        int ready = poll(&p, 1, 100);
        if (ready == 0) continue;
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        // A failed poll is turned into -1 here, so it shares the error path below with a failed
        // recvfrom, and errno still holds the reason.
        ssize_t n = ready < 0 ? -1
                              : recvfrom(fd, buffer, sizeof buffer - 1, 0,
                                         reinterpret_cast<sockaddr*>(&from), &from_len);
        // A datagram with no payload gives 0 and takes this path too, reported as "empty".
        if (n <= 0) {
            // An interrupted call is no fault of the socket, so it is repeated without a pause or
            // a message.
            if (n < 0 && errno == EINTR) continue;
            // A broken socket would spin: back off up to a second and say so once.
            if (!error_noted) {
                std::printf("visca receive failed: %s\n", n < 0 ? std::strerror(errno) : "empty");
                error_noted = true;
            }
            // Successive failures wait 10, 20, 40, 80, 160, 320, 640 and then 1000 ms each time.
            backoff = backoff ? std::min(backoff * 2, kBackoffMaxMs) : kBackoffFirstMs;
            delay_ms(backoff);
            continue;
        }
        // One good datagram ends the error state: the next failure is printed again and starts
        // from the shortest wait.
        backoff = 0;
        error_noted = false;
        receive_lines(from, buffer, static_cast<size_t>(n));
        // Stored before the channel lookup, so the last sender is known even when no channel has
        // its address.
        g_remote_ip.store(from.sin_addr.s_addr);
        g_remote_port.store(ntohs(from.sin_port));
        deliver_datagram(from.sin_addr.s_addr, ntohs(from.sin_port), buffer,
                         static_cast<size_t>(n));
    }
}

}  // namespace

// Opens and binds the port and starts the receiver. Answers 1 also when the port is already open,
// so a repeated call is harmless; each failure after the socket was made closes it and answers 0,
// so a later call can try again.
int visca_udpecho_init() {
    if (g_socket.load() >= 0) return 1;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        std::printf("== dbg socket\n");
        return 0;
    }
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) {
        std::printf("----dbg %s setsockopt fail\n", "visca_udpecho_init");
        close(fd);
        return 0;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(host::port(kViscaPort)));
    // Off the device the port listens on loopback only, which matches the limit to_viscaudp puts
    // on destinations.
    local.sin_addr.s_addr = htonl(host::on_device() ? INADDR_ANY : INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
        std::printf("==dbg bind failed \n");
        close(fd);
        return 0;
    }
    // An earlier shutdown leaves the flag set; it must be cleared before the thread starts, or the
    // new receiver would leave at once.
    g_stop.store(false);
    g_socket.store(fd);
    std::thread receiver = host::thread_start(receive_loop, fd);
    // Without its receiver the port still sends; the cameras' answers are not read.
    if (!receiver.joinable()) std::printf("VISCA port has no receiver: answers are not read\n");
    g_receiver = receiver.joinable() ? new std::thread(std::move(receiver)) : nullptr;
    return 1;
}

// Stops the receiver and closes the port. The exchange lets just one caller do the work and makes
// later sends find the port closed. The wait is normally up to 100 ms, longer when the receiver is
// pausing after an error.
void visca_udpecho_shutdown() {
    int fd = g_socket.exchange(-1);
    if (fd < 0) return;
    g_stop.store(true);
    if (g_receiver) {
        g_receiver->join();
        delete g_receiver;
        g_receiver = nullptr;
    }
    // Closed only after the join: the receiver still polls this descriptor, and a number freed
    // earlier could be reused by another open.
    close(fd);
}

int visca_local_port() {
    int fd = g_socket.load();
    if (fd < 0) return 0;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // Asked of the kernel, so it is the port really bound, even where host::port gives another
    // number than kViscaPort.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) < 0) return 0;
    return ntohs(local.sin_port);
}

void visca_console_reset() {
    g_send_log.reset();
    g_receive_log.reset();
    g_foreign_log.reset();
}

// Sends bytes as they are, in pieces of at most kViscaDatagramMax, and blocks the caller for the
// pauses between them. It returns nothing: a closed port, an empty message or a failed send is not
// visible to the caller.
void to_viscaudp(const uint8_t ip[4], uint16_t port, const uint8_t* data, size_t length) {
    g_last_send.store(static_cast<uint32_t>(now_ms()));
    const int fd = g_socket.load();
    if (fd < 0 || length == 0) return;
    // Off the device only addresses in 127.x.x.x are served, and the notice about others appears
    // once per process.
    if (!host::on_device() && ip[0] != 127) {
        if (!g_foreign_refused_noted.exchange(true))
            std::printf("camera %d.%d.%d.%d is not on this machine: nothing sent to it\n", ip[0],
                        ip[1], ip[2], ip[3]);
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // The four bytes are already in network order, so unlike the port they need no swap.
    std::memcpy(&to.sin_addr.s_addr, ip, 4);
    size_t done = 0;
    while (done < length) {
        // A message one byte longer than the limit goes out as two datagrams, the second holding a
        // single byte.
        const size_t chunk = std::min(length - done, kViscaDatagramMax);
        send_lines(to, data + done, chunk, done + chunk == length);
        // A piece gets two tries; after the second failure it is given up and the loop moves on,
        // so a dead route cannot hold the caller here.
        for (int attempt = 0; attempt < 2; ++attempt) {
            ssize_t sent =
                sendto(fd, data + done, chunk, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            if (sent == static_cast<ssize_t>(chunk)) break;
            note_send_error("send");
        }
        done += chunk;
        delay_ms(1);
    }
}

namespace {

// Completes a packet in place and sends it to the selected channel. The terminator is added to the
// caller's packet, so the packet must be reset and filled again before another send. kViscaOk
// means the packet was handed to the socket code, not that a camera got it.
uint8_t send_packet(ViscaContext& ctx, uint8_t receiver, ViscaPacket& packet, bool plain) {
    // Sender and receiver each have three bits in the address byte, hence the limit of 7.
    if (ctx.sender > 7 || receiver > 7 || ctx.broadcast > 1) return kViscaFail;
    if (packet.length + 1 > kViscaPacketMax) return kViscaFail;
    // Sender 0 and receiver 1 give 0x81; a broadcast from sender 0 gives 0x88 and ignores the
    // receiver.
    packet.bytes[0] = ctx.broadcast ? static_cast<uint8_t>(0x88 | ctx.sender << 4)
                                    : static_cast<uint8_t>(0x80 | ctx.sender << 4 | receiver);
    packet.bytes[packet.length++] = 0xFF;

    const int channel = camera_channel_get();
    // Taken for each packet that passes the checks, so raw ones without a header use up a number
    // too.
    const uint32_t sequence = camera_sequence_next(channel);
    const CameraChannelNet net = camera_channel_net(channel);
    uint8_t datagram[8 + kViscaPacketMax];
    size_t length = 0;
    // The header depends on the channel's protocol setting or on one of two port numbers; a plain
    // send overrides both.
    if (!plain && (camera_protocol_get(channel) || net.port == 52381 || net.port == 52380)) {
        datagram[0] = 0x01;
        // 0x09 as the first body byte marks an inquiry. With sequence number 1, the packet 81 09
        // 04 00 FF gets the header 01 10 00 05 00 00 00 01: type, payload length 5, then the
        // sequence, high bytes first.
        datagram[1] = packet.bytes[1] == 0x09 ? 0x10 : 0x00;
        datagram[2] = static_cast<uint8_t>(packet.length >> 8);
        datagram[3] = static_cast<uint8_t>(packet.length);
        for (int i = 0; i < 4; ++i)
            datagram[4 + i] = static_cast<uint8_t>(sequence >> (24 - 8 * i));
        length = 8;
    }
    std::memcpy(datagram + length, packet.bytes, packet.length);
    length += packet.length;
    camera_last_command_mark();
    to_viscaudp(net.ip, net.port, datagram, length);
    return kViscaOk;
}

}  // namespace

uint8_t visca_send_packet(ViscaContext& ctx, uint8_t receiver, ViscaPacket& packet) {
    return send_packet(ctx, receiver, packet, false);
}

// Leaves the header out whatever the channel is set to; visca_run_packet has the same effect for a
// version inquiry.
uint8_t visca_send_packet_plain(ViscaContext& ctx, uint8_t receiver, ViscaPacket& packet) {
    return send_packet(ctx, receiver, packet, true);
}

uint8_t visca_version_inquiry(ViscaContext& ctx, uint8_t receiver, ViscaVersion* version) {
    uint8_t r[7] = {};
    if (visca_family_run(ctx, receiver, "version_inquiry", nullptr, 0, nullptr, r) != kViscaOk)
        return kViscaFail;
    // Three words, high byte first, and one single byte: 01 02 at the start of r gives 0x0102 in
    // the first field.
    if (version)
        *version = ViscaVersion{static_cast<uint16_t>(r[0] << 8 | r[1]),
                                static_cast<uint16_t>(r[2] << 8 | r[3]),
                                static_cast<uint16_t>(r[4] << 8 | r[5]), r[6]};
    return kViscaOk;
}

void visca_split_datagram(const uint8_t* bytes, size_t length,
                          void (*deliver)(const uint8_t*, size_t, void*), void* user) {
    if (!over_ip_header(bytes, length)) {
        split_raw(bytes, length, deliver, user);
        return;
    }
    // One or more VISCA-over-IP messages, each header with its payload length.
    size_t at = 0;
    // The difference cannot wrap, because the check below lets "at" advance only to a message end
    // within the datagram. Fewer than eight bytes left over are dropped.
    while (length - at >= 8 && over_ip_header(bytes + at, length - at)) {
        // 01 11 00 03, four sequence bytes and 90 41 FF: the payload is 3, so the next header is
        // looked for 11 bytes on.
        const size_t payload = (size_t(bytes[at + 2]) << 8) | bytes[at + 3];
        // A length of zero or one reaching past the end stops the split; messages already
        // delivered stay in the slot.
        if (payload == 0 || at + 8 + payload > length) return;
        split_raw(bytes + at + 8, payload, deliver, user);
        at += 8 + payload;
    }
}

namespace {

// Takes the next message of the selected channel into ctx. A message of the wrong size has left
// the slot by then and is lost; ctx keeps what it held before.
bool read_reply(ViscaContext& ctx) {
    CameraReply message;
    if (!camera_slot_take(camera_channel_get(), message, ctx.reply_timeout_ms)) return false;
    // At least two bytes, because the reply type is read from the second one.
    if (message.size() < 2 || message.size() > kViscaReplyMax) return false;
    std::memcpy(ctx.reply, message.data(), message.size());
    ctx.reply_length = message.size();
    ctx.reply_type = ctx.reply[1] & 0xF0;
    return true;
}

}  // namespace

uint8_t visca_get_reply(ViscaContext& ctx) {
    ctx.reply_length = 0;
    ctx.reply_type = 0;
    // Nothing is waited for in this mode, and the cleared reply_length tells callers that ctx
    // holds no answer.
    if (ctx.wait_mode == kViscaSendOnly) return kViscaOk;
    if (!read_reply(ctx)) return kViscaFail;
    if (ctx.wait_mode == kViscaWaitCompletion) {
        // An acknowledgement such as 90 41 FF is passed over (0x41 & 0xD0 is 0x40), while the
        // completion 90 51 FF gives 0x50 and ends the loop. Each further message gets the full
        // timeout again.
        while ((ctx.reply[1] & 0xD0) == 0x40)
            if (!read_reply(ctx)) return kViscaFail;
    }
    switch (ctx.reply_type) {
        case 0x30:
        case 0x40:
        case 0x50:
        // The error class also counts as an answer received, so a caller that must tell it from
        // success looks at ctx.reply_type.
        case 0x60:
            return kViscaOk;
        default:
            return kViscaFail;
    }
}

// Sends, waits for the answer and decodes it by its kind. With a wait mode of kViscaSendOnly any
// kind but None fails, since the reply length is then 0 and no length check passes.
uint8_t visca_run_packet(ViscaContext& ctx, uint8_t receiver, ViscaPacket& packet,
                         ViscaAnswer answer, uint32_t* value, uint8_t* out) {
    const bool plain = answer == ViscaAnswer::Version;
    if (send_packet(ctx, receiver, packet, plain) != kViscaOk) return kViscaFail;
    if (visca_get_reply(ctx) != kViscaOk) return kViscaFail;
    if (answer == ViscaAnswer::None) return kViscaOk;
    const uint8_t* r = ctx.reply;
    // The lengths asked for include the terminator: Byte2 reads index 2 and so needs 4 bytes,
    // address and type bytes included.
    auto need = [&](size_t n) { return ctx.reply_length >= n; };
    uint32_t v = 0;
    switch (answer) {
        case ViscaAnswer::None:
            break;
        case ViscaAnswer::Byte2:
            if (!need(4)) return kViscaFail;
            v = r[2];
            break;
        case ViscaAnswer::Byte3:
            if (!need(5)) return kViscaFail;
            v = r[3];
            break;
        case ViscaAnswer::Word23:
            if (!need(5)) return kViscaFail;
            v = (uint32_t(r[2]) << 8) | r[3];
            break;
        case ViscaAnswer::Bytes2To4:
            if (!need(6)) return kViscaFail;
            v = (uint32_t(r[2]) << 16) | (uint32_t(r[3]) << 8) | r[4];
            break;
        case ViscaAnswer::Nibbles2To5:
            if (!need(7)) return kViscaFail;
            // Each byte carries one hex digit in its low half: 90 50 01 02 03 04 FF gives 0x1234.
            v = (uint32_t(r[2] & 15) << 12) | ((r[3] & 15) << 8) | ((r[4] & 15) << 4) | (r[5] & 15);
            break;
        case ViscaAnswer::Nibbles4To5:
            if (!need(7)) return kViscaFail;
            // 90 50 00 00 0A 05 FF gives 0xA5.
            v = ((r[4] & 15) << 4) | (r[5] & 15);
            break;
        case ViscaAnswer::Bytes2To10:
            if (!need(12)) return kViscaFail;
            if (out) std::memcpy(out, r + 2, 9);
            break;
        case ViscaAnswer::Version:
            if (ctx.reply_length != 10) return kViscaFail;
            if (out) std::memcpy(out, r + 2, 7);
            break;
    }
    // The kinds that fill "out" leave v at 0, so a value pointer passed with them receives 0.
    if (value) *value = v;
    return kViscaOk;
}

uint8_t visca_inquiry(ViscaContext& ctx, uint8_t receiver, const uint8_t* bytes, size_t count,
                      ViscaAnswer answer, uint32_t* value, uint8_t* out) {
    // The two extra bytes are the address byte in front and the terminator behind.
    if (count + 2 > kViscaPacketMax) return kViscaFail;
    ViscaPacket packet;
    std::memcpy(packet.bytes + 1, bytes, count);
    packet.length = 1 + count;
    return visca_run_packet(ctx, receiver, packet, answer, value, out);
}

uint8_t visca_command(ViscaContext& ctx, uint8_t receiver, const uint8_t* bytes, size_t count) {
    return visca_inquiry(ctx, receiver, bytes, count, ViscaAnswer::None, nullptr);
}

namespace {

uint8_t family(ViscaContext& ctx, uint8_t receiver, const char* name,
               std::initializer_list<uint32_t> params = {}) {
    // The list lives only until this call returns, so the parameters must be used within it.
    return visca_family_run(ctx, receiver, name, params.begin(), params.size());
}

}  // namespace

uint8_t visca_pan_tilt_home(ViscaContext& ctx, uint8_t receiver) {
    return family(ctx, receiver, "pan_tilt_home");
}

uint8_t visca_pan_tilt_drive(ViscaContext& ctx, uint8_t receiver, uint8_t pan_speed,
                             uint8_t tilt_speed, ViscaDirection direction) {
    // Indexed by the numeric value of ViscaDirection, so the names must stay in the enum's order
    // and a new direction needs its name at the same place.
    static const char* const kDrive[] = {
        "move_up",       "move_down",      "move_left",       "move_right",    "move_up_left",
        "move_up_right", "move_down_left", "move_down_right", "pan_tilt_stop",
    };
    return family(ctx, receiver, kDrive[static_cast<int>(direction)], {pan_speed, tilt_speed});
}

uint8_t visca_zoom_stop(ViscaContext& ctx, uint8_t receiver) {
    return family(ctx, receiver, "zoom_stop");
}

uint8_t visca_zoom_tele(ViscaContext& ctx, uint8_t receiver, uint8_t speed) {
    return family(ctx, receiver, "zoom_tele", {speed});
}

uint8_t visca_zoom_wide(ViscaContext& ctx, uint8_t receiver, uint8_t speed) {
    return family(ctx, receiver, "zoom_wide", {speed});
}

uint8_t visca_zoom_direct(ViscaContext& ctx, uint8_t receiver, uint16_t position) {
    return family(ctx, receiver, "zoom_direct", {position});
}

uint8_t visca_focus_stop(ViscaContext& ctx, uint8_t receiver) {
    return family(ctx, receiver, "focus_stop");
}

uint8_t visca_focus_far(ViscaContext& ctx, uint8_t receiver, uint8_t speed) {
    return family(ctx, receiver, "focus_far", {speed});
}

uint8_t visca_focus_near(ViscaContext& ctx, uint8_t receiver, uint8_t speed) {
    return family(ctx, receiver, "focus_near", {speed});
}

uint8_t visca_focus_direct(ViscaContext& ctx, uint8_t receiver, uint16_t position) {
    return family(ctx, receiver, "focus_direct", {position});
}

uint8_t visca_focus_mode(ViscaContext& ctx, uint8_t receiver, uint8_t mode) {
    return family(ctx, receiver, "focus_mode", {mode});
}

uint8_t visca_preset_store(ViscaContext& ctx, uint8_t receiver, uint8_t preset) {
    return family(ctx, receiver, "preset_store", {preset});
}

uint8_t visca_preset_recall(ViscaContext& ctx, uint8_t receiver, uint8_t preset) {
    return family(ctx, receiver, "preset_recall", {preset});
}

uint8_t visca_tally(ViscaContext& ctx, uint8_t receiver, uint8_t state) {
    return family(ctx, receiver, "tally", {state});
}

uint8_t visca_focus_mode_inquiry(ViscaContext& ctx, uint8_t receiver, uint32_t* mode) {
    // Called directly rather than through family(), which has no way to hand back a value.
    return visca_family_run(ctx, receiver, "focus_mode_inquiry", nullptr, 0, mode);
}

bool visca_packet_append(ViscaPacket& packet, uint8_t byte) {
    if (packet.length + 1 >= kViscaPacketMax) return false;  // room for the terminator stays
    packet.bytes[packet.length++] = byte;
    return true;
}

void visca_packet_reset(ViscaPacket& packet) {
    // Byte 0 is kept free for the address byte that send_packet writes, so an empty packet has
    // length 1.
    packet.length = 1;
}

// Broadcasts 30 01, which leaves as 88 30 01 FF from sender 0. The broadcast flag is set for this
// one send and put back even when it fails, so that later commands again go to a single camera.
uint8_t visca_address_set(ViscaContext& ctx) {
    ViscaPacket packet;
    visca_packet_append(packet, 0x30);
    visca_packet_append(packet, 0x01);
    const uint8_t broadcast = ctx.broadcast;
    ctx.broadcast = 1;
    const uint8_t sent = visca_send_packet(ctx, 0, packet);
    ctx.broadcast = broadcast;
    if (sent != kViscaOk) return kViscaFail;
    if (ctx.wait_mode == kViscaSendOnly) return kViscaOk;
    CameraReply reply;
    // Taken straight from the slot, so ctx.reply and its type keep their old contents.
    if (!camera_slot_take(camera_channel_get(), reply, ctx.reply_timeout_ms)) return kViscaFail;
    // Only the length is looked at: an answer such as 88 30 02 FF has four bytes.
    return reply.size() % 4 == 0 ? kViscaOk : kViscaFail;
}

// Stores the address in network order and the port in host order, as the receive loop does; the
// next datagram received replaces both.
void visca_remote_set(const uint8_t ip[4], uint16_t port) {
    uint32_t word;
    std::memcpy(&word, ip, 4);
    g_remote_ip.store(word);
    g_remote_port.store(port);
}

uint16_t visca_remote_get(uint8_t ip[4]) {
    const uint32_t word = g_remote_ip.load();
    if (ip) std::memcpy(ip, &word, 4);
    return g_remote_port.load();
}

// Runs the bytes through the same path as a received datagram, but in the caller's thread and with
// the stored sender. They reach a slot only when a channel has that address and port.
void visca_receive_as_remote(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0) return;
    deliver_datagram(g_remote_ip.load(), g_remote_port.load(), bytes, length);
}

// Adds no address byte, terminator or header, so the bytes must already be a complete message. A
// channel out of range is ignored without a message.
void visca_send_to_channel(int channel, const uint8_t* bytes, size_t length) {
    if (channel < 0 || channel >= kCameraSlots) return;
    const CameraChannelNet net = camera_channel_net(channel);
    camera_last_command_mark();
    to_viscaudp(net.ip, net.port, bytes, length);
}

void visca_send_raw(const ViscaPacket& packet) {
    visca_send_to_channel(camera_channel_get(), packet.bytes,
                          std::min(packet.length, kViscaPacketMax));
}

// Leaves the answer undecoded in ctx, for callers that read the reply bytes themselves.
uint8_t visca_send_and_wait(ViscaContext& ctx, uint8_t receiver, ViscaPacket& packet) {
    if (visca_send_packet(ctx, receiver, packet) != kViscaOk) return kViscaFail;
    return visca_get_reply(ctx);
}

// Only sends 09 04 00; the answer waits in the channel's slot until visca_get_reply or another
// reader takes it.
uint8_t visca_power_inquiry_send(ViscaContext& ctx, uint8_t receiver) {
    ViscaPacket packet;
    visca_packet_append(packet, 0x09);
    visca_packet_append(packet, 0x04);
    visca_packet_append(packet, 0x00);
    return visca_send_packet(ctx, receiver, packet);
}
