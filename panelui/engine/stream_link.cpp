#include "panelui/engine/stream_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/engine_datagram.h"
#include "common/link_frame.h"
#include "common/time_util.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/engine/engine_watch.h"
#include "panelui/engine/output_format.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/stream_session.h"
#include "panelui/runtime/loop_wake.h"
#include "platform/host_paths.h"
#include "platform/realtime.h"
#include "platform/thread_start.h"

namespace {

constexpr size_t kDatagramMax = 4047;
// A request goes out whole: one datagram up to what the engine's port takes.
constexpr size_t kSendChunk = kEngineDatagramMax;
constexpr uint32_t kReceiveErrorPauseMs = 10;
// The requests whose answers a session awaits: E0 08 01 record, E0 01 05 push, E0 04 02 NDI,
// E0 01 00 the streaming configuration (an output format change).
constexpr uint16_t kRecordSwitch = 0x0801;
constexpr uint16_t kPushSwitch = 0x0105;
constexpr uint16_t kNdiSwitch = 0x0402;
constexpr uint16_t kVideoConfig = 0x0100;
constexpr uint16_t kRecordConfig = 0x0802;

// Read by the receive threads too: a thread whose socket was replaced notes no refusal.
std::atomic<int> g_fd{-1};
sockaddr_in g_engine{};
ByteRing* g_ring = nullptr;
LinkPort g_link;
uint8_t g_payload[kStreamPayloadMax];
size_t g_payload_count = 0;
NdiSourceListSink g_ndi_sink = nullptr;
// A request came back refused (the engine's port is closed); taken by the main loop's next pass.
std::atomic<bool> g_refused{false};

// The socket is connected to the engine's port, so a request to a port nobody listens on (a
// killed engine) comes back as ECONNREFUSED at once instead of waiting out the polls.
void refused_note() {
    g_refused = true;
    loop_wake_once();
}

bool from_engine(const sockaddr_in& from) {
    return from.sin_family == AF_INET && from.sin_addr.s_addr == g_engine.sin_addr.s_addr &&
           from.sin_port == g_engine.sin_port;
}

void receive_loop(int fd, ByteRing* ring) {
    host::realtime_priority_request();
    static uint8_t buffer[kDatagramMax];
    bool failing = false;
    for (;;) {
        sockaddr_in from{};
        socklen_t from_length = sizeof(from);
        ssize_t n = recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                             &from_length);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == ECONNREFUSED) {
                if (fd == g_fd) refused_note();
                continue;
            }
            // Retrying a failing receive at once would spin a core at real-time priority.
            if (!failing) std::printf("stream control recvfrom: %s\n", std::strerror(errno));
            failing = true;
            delay_ms(kReceiveErrorPauseMs);
            continue;
        }
        failing = false;
        if (n == 0 || !from_engine(from)) continue;
        for (ssize_t i = 0; i < n; ++i) {
            if (ring_put(*ring, buffer[i])) continue;
            delay_ms(10);
            ring_put(*ring, buffer[i]);
        }
        // The engine answers what the loop asked (the once-a-second polls among it): the next
        // pass reads the answer whole, and an idle loop stays at its idle pace.
        loop_wake_once();
    }
}

bool stream_link_socket_open() {
    g_fd = socket(AF_INET, SOCK_DGRAM, 0);
    // A refusal of the socket before is no news of the engine this one talks to.
    g_refused = false;
    if (g_fd < 0) {
        std::perror("socket");
        return false;
    }
    g_engine.sin_family = AF_INET;
    g_engine.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    g_engine.sin_port = htons(static_cast<uint16_t>(host::port(kEngineCommandPort)));
    if (connect(g_fd, reinterpret_cast<const sockaddr*>(&g_engine), sizeof(g_engine)) != 0)
        std::perror("stream control connect");
    if (!host::thread_start_detached(receive_loop, g_fd.load(), g_ring))
        std::printf("stream control: no receive thread, the engine's answers are not read\n");
    return true;
}

// Reads the announced payload; false (with the count left 0) when the frame has none, it is too
// long or it does not come whole.
enum class PayloadRead { None, TooLong, Short, Ok };

PayloadRead payload_read(LinkPort& link, const LinkFrame& frame, size_t* length, size_t* got) {
    *length = frame.d2 + 256u * frame.d3;
    *got = 0;
    if ((frame.d2 == 0xFF && frame.d3 == 0xFF) || *length == 0) return PayloadRead::None;
    if (*length > kStreamPayloadMax) {
        std::printf("1. read stream %d len error = %d\r\n", frame.addr, static_cast<int>(*length));
        return PayloadRead::TooLong;
    }
    *got = link_read_bytes(link, g_payload, *length, 200);
    return *got == *length ? PayloadRead::Ok : PayloadRead::Short;
}

// A payload that did not come whole; `what` is "write" for a set's answer, else "read".
void short_read_report(const char* what, const LinkFrame& frame, size_t got, size_t length) {
    std::printf("2. %s stream %d len error: readLen=%d, len=%d, dat1=0x%x, dat2=0x%x\r\n", what,
                frame.addr, static_cast<int>(got), static_cast<int>(length), frame.d0, frame.d1);
}

// The answer to a set reaches the session that asked in the same pass: a refused start ends at
// once instead of after the polls that would not confirm it.
void set_answer(const LinkFrame& frame) {
    const uint16_t which = static_cast<uint16_t>((frame.d0 << 8) | frame.d1);
    // The record channels set the programme's video as well: its reports are news again after
    // this answer.
    if (which == kRecordConfig) engine_video_cfg_answered(frame.serial);
    if (which != kRecordSwitch && which != kPushSwitch && which != kNdiSwitch &&
        which != kVideoConfig && which != kRecordConfig)
        return;
    const std::optional<EngineAck> ack =
        engine_ack_parse(reinterpret_cast<const char*>(g_payload), g_payload_count);
    if (!ack) return;
    const char* name = which == kRecordSwitch   ? "record"
                       : which == kPushSwitch   ? "push"
                       : which == kNdiSwitch    ? "ndi"
                       : which == kRecordConfig ? "record channel settings"
                                                : "video settings";
    if (ack->code != kEngineAckOk)
        std::printf("engine refused %s: code %d %s\n", name, ack->code, ack->msg.c_str());
    if (which == kRecordConfig)
        output_session_record_config_answer(frame.serial, ack->code, ack->msg);
    else if (which == kVideoConfig)
        output_format_answer(frame.serial, ack->code, ack->msg);
    else if (which == kRecordSwitch)
        output_session_record_answer(frame.serial, ack->code, ack->msg);
    else
        stream_session_answer(which == kPushSwitch ? StreamSwitch::Push : StreamSwitch::Ndi,
                              frame.serial, ack->code, ack->msg);
}

void query_answer(const LinkFrame& frame) {
    const char* text = reinterpret_cast<const char*>(g_payload);
    size_t count = g_payload_count;
    switch ((frame.d0 << 8) | frame.d1) {
        case 0x0400:
            engine_ndi_state_parse(text, count);
            break;
        case 0x0800:
            engine_record_state_parse(text, count);
            break;
        case 0x0855:
            engine_record_success_parse(text, count);
            break;
        case 0x0100:
            engine_video_cfg_parse(text, count);
            output_format_engine_reported();
            break;
        case 0x0101:
            engine_push_state_parse(text, count);
            stream_session_engine_reported();
            break;
        case 0x7F00:
            engine_status_parse(text, count);
            break;
        default:
            break;
    }
}

}  // namespace

bool stream_link_init() {
    g_ring = new ByteRing;
    ring_init(*g_ring);
    if (!stream_link_socket_open()) return false;
    link_init(g_link, g_ring, stream_control_processCmd, stream_link_send_bytes);
    return true;
}

void stream_link_poll() {
    link_parse(g_link);
    // After the answers that came before it: a refusal is newer than they are.
    if (g_refused.exchange(false)) engine_watch_refused();
}

bool stream_link_send_once(const uint8_t* data, size_t length) {
    if (g_fd < 0 || !data) return false;
    for (int attempt = 1; attempt <= 6; ++attempt) {
        if (send(g_fd, data, length, 0) >= 0) return true;
        // An earlier request's refusal, told at this send: this one was not sent yet.
        if (errno == ECONNREFUSED) refused_note();
        if (attempt < 6) delay_ms(10);
    }
    return false;
}

void stream_link_send_bytes(const uint8_t* data, size_t length) {
    if (g_fd < 0 || !data) return;
    for (size_t offset = 0; offset < length; offset += kSendChunk) {
        const size_t size = length - offset < kSendChunk ? length - offset : kSendChunk;
        stream_link_send_once(data + offset, size);
    }
}

// Never waits for the engine's flow: the main loop sends every request, and an engine that is
// gone or starting again must not hold the remote answers, the touch interface or the keys (a
// killed engine leaves 30 polls unacknowledged within seconds). A request to a silent engine is
// lost; the polls and the session's return check see to what it missed.
int stream_link_send_payload(uint8_t cmd, uint8_t code, uint8_t sub, uint8_t length_low,
                             uint8_t length_high, uint8_t* payload, size_t size) {
    link_send_frame_payload(g_link, 0, cmd, code, sub, length_low, length_high, payload, size);
    return g_link.up;
}

void stream_link_send_frame_bytes(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3,
                                  const uint8_t* bytes, size_t length) {
    link_send_frame_bytes(g_link, 0, cmd, d0, d1, d2, d3, bytes, length);
}

int stream_link_send_frame(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3) {
    return link_send(g_link, 0, cmd, d0, d1, d2, d3);
}

void stream_control_processCmd(LinkPort& link, LinkFrame& frame) {
    size_t length = 0;
    size_t got = 0;
    // Any frame from the engine's port shows it running.
    engine_watch_heard();
    switch (frame.cmd) {
        case 0x68:
            if (frame.d0 == 1) std::printf("stream_control connect to %d\r\n", frame.addr);
            return;
        case 0xE0: {
            g_payload_count = 0;
            PayloadRead r = payload_read(link, frame, &length, &got);
            if (r == PayloadRead::Ok) {
                g_payload_count = length - 1;
                std::printf("pemo set %d,%d,%d,%d\n", frame.d0, frame.d1, frame.d2, frame.d3);
                std::printf("input_buf %.*s\n", static_cast<int>(g_payload_count), g_payload);
                set_answer(frame);
            } else if (r == PayloadRead::Short) {
                short_read_report("write", frame, got, length);
            }
            return;
        }
        case 0xE1: {
            g_payload_count = 0;
            PayloadRead r = payload_read(link, frame, &length, &got);
            if (r == PayloadRead::Short) short_read_report("read", frame, got, length);
            if (r != PayloadRead::Ok) return;
            g_payload_count = length - 1;
            query_answer(frame);
            return;
        }
        case 0xC1:
            // The USB camera switch's answer: what the engine runs for that camera.
            if (frame.d0 == 0xE1) usb_camera_switch_answered(frame.d2, frame.d1 != 0);
            return;
        case 0xF1: {
            g_payload_count = 0;
            if ((frame.d2 == 0xFF && frame.d3 == 0xFF) || frame.d2 + 256 * frame.d3 == 0) {
                std::printf("f1 receive stream %d error: %02x %02x %02x %02x %02x\r\n", frame.addr,
                            frame.cmd, frame.d0, frame.d1, frame.d2, frame.d3);
                return;
            }
            PayloadRead r = payload_read(link, frame, &length, &got);
            if (r == PayloadRead::Short) short_read_report("read", frame, got, length);
            if (r != PayloadRead::Ok) return;
            if (!payload_checksum_ok(g_payload, length)) {
                std::printf("read stream %d checksum error: dat1=0x%x, dat2=0x%x\r\n", frame.addr,
                            frame.d0, frame.d1);
                return;
            }
            g_payload_count = length - 1;
            if (frame.d0 == 0x69) {
                std::printf("------ %s,%d, ndi_list:%.*s\n", __func__, __LINE__,
                            static_cast<int>(g_payload_count), g_payload);
                if (g_ndi_sink) g_ndi_sink(g_payload, g_payload_count);
            }
            return;
        }
        default:
            return;
    }
}

LinkPort& stream_link() {
    return g_link;
}
const uint8_t* stream_link_payload() {
    return g_payload;
}
size_t stream_link_payload_count() {
    return g_payload_count;
}
void stream_ndi_list_sink_set(NdiSourceListSink sink) {
    g_ndi_sink = sink;
}
