#include "panelui/network/visca.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/time_util.h"
#include "panelui/network/camera_channels.h"
#include "platform/host_paths.h"

namespace {

constexpr size_t kReceiveBuffer = 4048;
constexpr uint32_t kBackoffFirstMs = 10;
constexpr uint32_t kBackoffMaxMs = 1000;

std::atomic<int> g_socket{-1};
std::atomic<bool> g_stop{false};
// Never destroyed while running: the receive thread outlives every caller of a running program.
std::thread* g_receiver = nullptr;
std::atomic<uint32_t> g_last_send{0};
std::atomic<bool> g_foreign_refused_noted{false};

bool over_ip_header(const uint8_t* b, size_t n) {
    return n >= 8 && (b[0] == 0x01 || b[0] == 0x02);
}

// Raw VISCA bytes: each message ends with its 0xFF; an unterminated tail is dropped.
void split_raw(const uint8_t* b, size_t n, void (*deliver)(const uint8_t*, size_t, void*),
               void* user) {
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i - start + 1 > kViscaReplyMax) return;  // longer than any reply: not VISCA
        if (b[i] == 0xFF) {
            deliver(b + start, i - start + 1, user);
            start = i + 1;
        }
    }
}

void deliver_to_slot(const uint8_t* message, size_t length, void* user) {
    const int channel = *static_cast<int*>(user);
    camera_slot_put(channel, CameraReply(message, message + length));
}

void note_send_error(const char* what) {
    static std::atomic<bool> noted{false};
    if (!noted.exchange(true)) std::printf("visca %s: %s\n", what, std::strerror(errno));
}

void receive_loop(int fd) {
    uint8_t buffer[kReceiveBuffer];
    uint32_t backoff = 0;
    bool error_noted = false;
    while (!g_stop.load()) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, 100);
        if (ready == 0) continue;
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        ssize_t n = ready < 0 ? -1
                              : recvfrom(fd, buffer, sizeof buffer - 1, 0,
                                         reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            // A broken socket would spin: back off up to a second and say so once.
            if (!error_noted) {
                std::printf("visca receive failed: %s\n", n < 0 ? std::strerror(errno) : "empty");
                error_noted = true;
            }
            backoff = backoff ? std::min(backoff * 2, kBackoffMaxMs) : kBackoffFirstMs;
            delay_ms(backoff);
            continue;
        }
        backoff = 0;
        error_noted = false;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        const int channel = camera_slot_find(from.sin_addr.s_addr, ntohs(from.sin_port));
        std::printf("[%s : %d]# len:%d\n", text, ntohs(from.sin_port), static_cast<int>(n));
        if (channel < 0) {
            std::printf("Camera get invalid ch\n");
            continue;
        }
        int target = channel;
        visca_split_datagram(buffer, static_cast<size_t>(n), deliver_to_slot, &target);
    }
}

uint8_t build_and_run(ViscaContext& ctx, uint8_t receiver, const uint8_t* bytes, size_t count) {
    if (count + 2 > kViscaPacketMax) return kViscaFail;
    ViscaPacket packet;
    std::memcpy(packet.bytes + 1, bytes, count);
    packet.length = 1 + count;
    if (visca_send_packet(ctx, receiver, packet) != kViscaOk) return kViscaFail;
    return visca_get_reply(ctx);
}

uint8_t speed_nibble(uint8_t speed) {
    return speed & 7;
}

}  // namespace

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
    local.sin_addr.s_addr = htonl(host::on_device() ? INADDR_ANY : INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
        std::printf("==dbg bind failed \n");
        close(fd);
        return 0;
    }
    g_stop.store(false);
    g_socket.store(fd);
    g_receiver = new std::thread(receive_loop, fd);
    return 1;
}

void visca_udpecho_shutdown() {
    int fd = g_socket.exchange(-1);
    if (fd < 0) return;
    g_stop.store(true);
    if (g_receiver) {
        g_receiver->join();
        delete g_receiver;
        g_receiver = nullptr;
    }
    close(fd);
}

int visca_local_port() {
    int fd = g_socket.load();
    if (fd < 0) return 0;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) < 0) return 0;
    return ntohs(local.sin_port);
}

void to_viscaudp(const uint8_t ip[4], uint16_t port, const uint8_t* data, size_t length) {
    g_last_send.store(static_cast<uint32_t>(now_ms()));
    const int fd = g_socket.load();
    if (fd < 0 || length == 0) return;
    if (!host::on_device() && ip[0] != 127) {
        if (!g_foreign_refused_noted.exchange(true))
            std::printf("camera %d.%d.%d.%d is not on this machine: nothing sent to it\n", ip[0],
                        ip[1], ip[2], ip[3]);
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    std::memcpy(&to.sin_addr.s_addr, ip, 4);
    size_t done = 0;
    while (done < length) {
        const size_t chunk = std::min(length - done, kViscaDatagramMax);
        std::printf("to[%d.%d.%d.%d : %d]\n", ip[0], ip[1], ip[2], ip[3], port);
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

uint8_t send_packet(ViscaContext& ctx, uint8_t receiver, ViscaPacket& packet, bool plain) {
    if (ctx.sender > 7 || receiver > 7 || ctx.broadcast > 1) return kViscaFail;
    if (packet.length + 1 > kViscaPacketMax) return kViscaFail;
    packet.bytes[0] = ctx.broadcast ? static_cast<uint8_t>(0x88 | ctx.sender << 4)
                                    : static_cast<uint8_t>(0x80 | ctx.sender << 4 | receiver);
    packet.bytes[packet.length++] = 0xFF;

    const int channel = camera_channel_get();
    const uint32_t sequence = camera_sequence_next(channel);
    const CameraChannelNet net = camera_state_get()->net[channel];
    uint8_t datagram[8 + kViscaPacketMax];
    size_t length = 0;
    if (!plain && (camera_protocol_get(channel) || net.port == 52381 || net.port == 52380)) {
        datagram[0] = 0x01;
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

uint8_t visca_send_packet_plain(ViscaContext& ctx, uint8_t receiver, ViscaPacket& packet) {
    return send_packet(ctx, receiver, packet, true);
}

uint8_t visca_version_inquiry(ViscaContext& ctx, uint8_t receiver, ViscaVersion* version) {
    ViscaPacket packet;
    packet.bytes[1] = 0x09;
    packet.bytes[2] = 0x00;
    packet.bytes[3] = 0x02;
    packet.length = 4;
    if (visca_send_packet_plain(ctx, receiver, packet) != kViscaOk) return kViscaFail;
    if (visca_get_reply(ctx) != kViscaOk || ctx.reply_length != 10) return kViscaFail;
    const uint8_t* r = ctx.reply;
    if (version)
        *version = ViscaVersion{static_cast<uint16_t>(r[2] << 8 | r[3]),
                                static_cast<uint16_t>(r[4] << 8 | r[5]),
                                static_cast<uint16_t>(r[6] << 8 | r[7]), r[8]};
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
    while (length - at >= 8 && over_ip_header(bytes + at, length - at)) {
        const size_t payload = (size_t(bytes[at + 2]) << 8) | bytes[at + 3];
        if (payload == 0 || at + 8 + payload > length) return;
        split_raw(bytes + at + 8, payload, deliver, user);
        at += 8 + payload;
    }
}

namespace {

bool read_reply(ViscaContext& ctx) {
    CameraReply message;
    if (!camera_slot_take(camera_channel_get(), message, ctx.reply_timeout_ms)) return false;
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
    if (ctx.wait_mode == kViscaSendOnly) return kViscaOk;
    if (!read_reply(ctx)) return kViscaFail;
    if (ctx.wait_mode == kViscaWaitCompletion) {
        while ((ctx.reply[1] & 0xD0) == 0x40)
            if (!read_reply(ctx)) return kViscaFail;
    }
    switch (ctx.reply_type) {
        case 0x30:
        case 0x40:
        case 0x50:
        case 0x60:
            return kViscaOk;
        default:
            return kViscaFail;
    }
}

uint8_t visca_command(ViscaContext& ctx, uint8_t receiver, const uint8_t* bytes, size_t count) {
    return build_and_run(ctx, receiver, bytes, count);
}

uint8_t visca_inquiry(ViscaContext& ctx, uint8_t receiver, const uint8_t* bytes, size_t count,
                      ViscaAnswer answer, uint32_t* value, uint8_t* out) {
    if (build_and_run(ctx, receiver, bytes, count) != kViscaOk) return kViscaFail;
    const uint8_t* r = ctx.reply;
    auto need = [&](size_t n) { return ctx.reply_length >= n; };
    uint32_t v = 0;
    switch (answer) {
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
            v = (uint32_t(r[2] & 15) << 12) | ((r[3] & 15) << 8) | ((r[4] & 15) << 4) | (r[5] & 15);
            break;
        case ViscaAnswer::Nibbles4To5:
            if (!need(7)) return kViscaFail;
            v = ((r[4] & 15) << 4) | (r[5] & 15);
            break;
        case ViscaAnswer::Bytes2To10:
            if (!need(12)) return kViscaFail;
            if (out) std::memcpy(out, r + 2, 9);
            break;
    }
    if (value) *value = v;
    return kViscaOk;
}

uint8_t visca_pan_tilt_home(ViscaContext& ctx, uint8_t receiver) {
    const uint8_t b[] = {0x01, 0x06, 0x04};
    return visca_command(ctx, receiver, b, sizeof b);
}

uint8_t visca_pan_tilt_drive(ViscaContext& ctx, uint8_t receiver, uint8_t pan_speed,
                             uint8_t tilt_speed, ViscaDirection direction) {
    // Pan byte then tilt byte: 1 left/up, 2 right/down, 3 stop.
    static const uint8_t kDrive[][2] = {
        {3, 1}, {3, 2}, {1, 3}, {2, 3}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 3},
    };
    const uint8_t* d = kDrive[static_cast<int>(direction)];
    const uint8_t b[] = {0x01, 0x06, 0x01, pan_speed, tilt_speed, d[0], d[1]};
    return visca_command(ctx, receiver, b, sizeof b);
}

uint8_t visca_zoom_stop(ViscaContext& ctx, uint8_t receiver) {
    const uint8_t b[] = {0x01, 0x04, 0x07, 0x00};
    return visca_command(ctx, receiver, b, sizeof b);
}

uint8_t visca_zoom_tele(ViscaContext& ctx, uint8_t receiver, uint8_t speed) {
    const uint8_t b[] = {0x01, 0x04, 0x07, static_cast<uint8_t>(0x20 | speed_nibble(speed))};
    return visca_command(ctx, receiver, b, sizeof b);
}

uint8_t visca_zoom_wide(ViscaContext& ctx, uint8_t receiver, uint8_t speed) {
    const uint8_t b[] = {0x01, 0x04, 0x07, static_cast<uint8_t>(0x30 | speed_nibble(speed))};
    return visca_command(ctx, receiver, b, sizeof b);
}

namespace {
uint8_t direct_position(ViscaContext& ctx, uint8_t receiver, uint8_t item, uint16_t position) {
    const uint8_t b[] = {0x01,
                         0x04,
                         item,
                         static_cast<uint8_t>((position >> 12) & 15),
                         static_cast<uint8_t>((position >> 8) & 15),
                         static_cast<uint8_t>((position >> 4) & 15),
                         static_cast<uint8_t>(position & 15)};
    return visca_command(ctx, receiver, b, sizeof b);
}
}  // namespace

uint8_t visca_zoom_direct(ViscaContext& ctx, uint8_t receiver, uint16_t position) {
    return direct_position(ctx, receiver, 0x47, position);
}

uint8_t visca_focus_stop(ViscaContext& ctx, uint8_t receiver) {
    const uint8_t b[] = {0x01, 0x04, 0x08, 0x00};
    return visca_command(ctx, receiver, b, sizeof b);
}

uint8_t visca_focus_far(ViscaContext& ctx, uint8_t receiver, uint8_t speed) {
    const uint8_t b[] = {0x01, 0x04, 0x08, static_cast<uint8_t>(0x20 | speed_nibble(speed))};
    return visca_command(ctx, receiver, b, sizeof b);
}

uint8_t visca_focus_near(ViscaContext& ctx, uint8_t receiver, uint8_t speed) {
    const uint8_t b[] = {0x01, 0x04, 0x08, static_cast<uint8_t>(0x30 | speed_nibble(speed))};
    return visca_command(ctx, receiver, b, sizeof b);
}

uint8_t visca_focus_direct(ViscaContext& ctx, uint8_t receiver, uint16_t position) {
    return direct_position(ctx, receiver, 0x48, position);
}

uint8_t visca_focus_mode(ViscaContext& ctx, uint8_t receiver, uint8_t mode) {
    const uint8_t b[] = {0x01, 0x04, 0x38, mode};
    return visca_command(ctx, receiver, b, sizeof b);
}

uint8_t visca_preset_store(ViscaContext& ctx, uint8_t receiver, uint8_t preset) {
    const uint8_t b[] = {0x01, 0x04, 0x3F, 0x01, preset};
    return visca_command(ctx, receiver, b, sizeof b);
}

uint8_t visca_preset_recall(ViscaContext& ctx, uint8_t receiver, uint8_t preset) {
    const uint8_t b[] = {0x01, 0x04, 0x3F, 0x02, preset};
    return visca_command(ctx, receiver, b, sizeof b);
}

uint8_t visca_tally(ViscaContext& ctx, uint8_t receiver, uint8_t state) {
    const uint8_t b[] = {0x01, 0x7E, 0x01, 0x0A, 0x00, state};
    return visca_command(ctx, receiver, b, sizeof b);
}

uint8_t visca_focus_mode_inquiry(ViscaContext& ctx, uint8_t receiver, uint32_t* mode) {
    const uint8_t b[] = {0x09, 0x04, 0x38};
    return visca_inquiry(ctx, receiver, b, sizeof b, ViscaAnswer::Byte2, mode);
}

namespace {

// The commands that no part of the program sends today, by name: fixed bytes, then `params`
// parameter bytes given by the caller.
struct ViscaFamilyEntry {
    const char* name;
    uint8_t bytes[6];
    uint8_t count;
    uint8_t params;
};

constexpr ViscaFamilyEntry kFamily[] = {
    {"if_clear", {0x01, 0x00, 0x01}, 3, 0},
    {"pan_tilt_reset", {0x01, 0x06, 0x05}, 3, 0},
    {"power", {0x01, 0x04, 0x00}, 3, 1},  // 02 on, 03 off
    {"network_settings", {0x0A, 0x01, 0x06, 0x01}, 4, 0},
    {"zoom_tele_standard", {0x01, 0x04, 0x07, 0x02}, 4, 0},
    {"zoom_wide_standard", {0x01, 0x04, 0x07, 0x03}, 4, 0},
    {"digital_zoom", {0x01, 0x04, 0x06}, 3, 1},
    {"focus_far_standard", {0x01, 0x04, 0x08, 0x02}, 4, 0},
    {"focus_near_standard", {0x01, 0x04, 0x08, 0x03}, 4, 0},
    {"focus_one_push", {0x01, 0x04, 0x18, 0x01}, 4, 0},
    {"focus_infinity", {0x01, 0x04, 0x18, 0x02}, 4, 0},
    {"white_balance_mode", {0x01, 0x04, 0x35}, 3, 1},
    {"white_balance_one_push", {0x01, 0x04, 0x10, 0x05}, 4, 0},
    {"red_gain_up", {0x01, 0x04, 0x03, 0x02}, 4, 0},
    {"red_gain_down", {0x01, 0x04, 0x03, 0x03}, 4, 0},
    {"red_gain_reset", {0x01, 0x04, 0x03, 0x00}, 4, 0},
    {"blue_gain_up", {0x01, 0x04, 0x04, 0x02}, 4, 0},
    {"blue_gain_down", {0x01, 0x04, 0x04, 0x03}, 4, 0},
    {"blue_gain_reset", {0x01, 0x04, 0x04, 0x00}, 4, 0},
    {"exposure_mode", {0x01, 0x04, 0x39}, 3, 1},
    {"shutter_up", {0x01, 0x04, 0x0A, 0x02}, 4, 0},
    {"shutter_down", {0x01, 0x04, 0x0A, 0x03}, 4, 0},
    {"shutter_reset", {0x01, 0x04, 0x0A, 0x00}, 4, 0},
    {"iris_up", {0x01, 0x04, 0x0B, 0x02}, 4, 0},
    {"iris_down", {0x01, 0x04, 0x0B, 0x03}, 4, 0},
    {"iris_reset", {0x01, 0x04, 0x0B, 0x00}, 4, 0},
    {"gain_up", {0x01, 0x04, 0x0C, 0x02}, 4, 0},
    {"gain_down", {0x01, 0x04, 0x0C, 0x03}, 4, 0},
    {"gain_reset", {0x01, 0x04, 0x0C, 0x00}, 4, 0},
    {"bright_up", {0x01, 0x04, 0x0D, 0x02}, 4, 0},
    {"bright_down", {0x01, 0x04, 0x0D, 0x03}, 4, 0},
    {"bright_reset", {0x01, 0x04, 0x0D, 0x00}, 4, 0},
    {"aperture_up", {0x01, 0x04, 0x02, 0x02}, 4, 0},
    {"aperture_down", {0x01, 0x04, 0x02, 0x03}, 4, 0},
    {"aperture_reset", {0x01, 0x04, 0x02, 0x00}, 4, 0},
    {"exposure_comp_up", {0x01, 0x04, 0x0E, 0x02}, 4, 0},
    {"exposure_comp_down", {0x01, 0x04, 0x0E, 0x03}, 4, 0},
    {"exposure_comp_reset", {0x01, 0x04, 0x0E, 0x00}, 4, 0},
    {"exposure_comp_switch", {0x01, 0x04, 0x3E}, 3, 1},
    {"backlight", {0x01, 0x04, 0x33}, 3, 1},
    {"mirror", {0x01, 0x04, 0x61}, 3, 1},
    {"flip", {0x01, 0x04, 0x66}, 3, 1},
    {"picture_effect", {0x01, 0x04, 0x63}, 3, 1},
    {"preset_reset", {0x01, 0x04, 0x3F, 0x00}, 4, 1},
    {"brightness_direct", {0x01, 0x04, 0xA1, 0x00, 0x00}, 5, 2},
    {"pan_tilt_absolute", {0x01, 0x06, 0x02}, 3, 10},
    {"pan_tilt_relative", {0x01, 0x06, 0x03}, 3, 10},
    {"camera_address", {0x0A, 0x01, 0x23}, 3, 8},  // four octets, two nibbles each
    {"power_inquiry", {0x09, 0x04, 0x00}, 3, 0},
    {"zoom_position_inquiry", {0x09, 0x04, 0x47}, 3, 0},
    {"focus_position_inquiry", {0x09, 0x04, 0x48}, 3, 0},
    {"pan_tilt_position_inquiry", {0x09, 0x06, 0x12}, 3, 0},
    {"version_inquiry", {0x09, 0x00, 0x02}, 3, 0},
};

const ViscaFamilyEntry* family_find(const char* name) {
    if (!name) return nullptr;
    for (const ViscaFamilyEntry& e : kFamily)
        if (std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

}  // namespace

int visca_family_params(const char* name) {
    const ViscaFamilyEntry* e = family_find(name);
    return e ? e->params : -1;
}

uint8_t visca_family_send(ViscaContext& ctx, uint8_t receiver, const char* name,
                          const uint8_t* params, size_t param_count) {
    const ViscaFamilyEntry* e = family_find(name);
    if (!e || param_count != e->params || (param_count && !params)) return kViscaFail;
    uint8_t bytes[kViscaPacketMax];
    std::memcpy(bytes, e->bytes, e->count);
    if (param_count) std::memcpy(bytes + e->count, params, param_count);
    return visca_command(ctx, receiver, bytes, e->count + param_count);
}

bool visca_packet_append(ViscaPacket& packet, uint8_t byte) {
    if (packet.length + 1 >= kViscaPacketMax) return false;  // room for the terminator stays
    packet.bytes[packet.length++] = byte;
    return true;
}

void visca_packet_reset(ViscaPacket& packet) {
    packet.length = 1;
}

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
    if (!camera_slot_take(camera_channel_get(), reply, ctx.reply_timeout_ms)) return kViscaFail;
    return reply.size() % 4 == 0 ? kViscaOk : kViscaFail;
}
