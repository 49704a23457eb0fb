#include "panelui/tests/support/fake_engine_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "common/link_frame.h"
#include "panelui/engine/stream_link.h"
#include "panelui/tests/support/loopback_sockets.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace engine_testing {

namespace {

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

FakeEngineLink& FakeEngineLink::get() {
    static FakeEngineLink* link = new FakeEngineLink;  // lives for the test program
    // A suite before this one (the end-to-end tests) may have pointed the link at a real engine.
    if (host::port(kEngineCommandPort) != link->port_) link->link_point();
    return *link;
}

FakeEngineLink::FakeEngineLink() {
    fd_ = testing_support::loopback_udp_socket(&port_);
    thread_ = std::thread([this] { loop(); });
    thread_.detach();
    link_point();
}

void FakeEngineLink::link_point() {
    host::set_port(kEngineCommandPort, port_);
    if (!stream_link_init()) ADD_FAILURE() << "the engine link has no socket";
    // The link starts its serials again; what it sent before went elsewhere.
    std::lock_guard<std::mutex> lock(mutex_);
    last_serial_ = stream_link().tx_serial;
}

void FakeEngineLink::loop() {
    char buffer[8192];
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) continue;
        const std::string bytes(buffer, static_cast<size_t>(n));
        {
            // Known before the acknowledgement goes out, so a test may answer at once.
            std::lock_guard<std::mutex> lock(mutex_);
            std::memcpy(&link_addr_, &from, length);
            link_addr_len_ = length;
        }
        // Every frame is acknowledged by a bare answer carrying its serial (a 0x68 frame, which
        // the link takes for nothing but the acknowledgement).
        for (size_t at = bytes.find("<T"); at != std::string::npos && at + 19 <= bytes.size();
             at = bytes.find("<T", at + 1)) {
            LinkFrame ack{0,    static_cast<uint8_t>(hex(bytes[at + 4]) * 16 + hex(bytes[at + 5])),
                          0x68, 0,
                          0,    0,
                          0,    0};
            const LinkFrameText text = frame_text(ack, 'F');
            sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        parse(bytes);
    }
}

// Frames "<T" + 16 hex digits + ">", each followed by its payload when it announces one.
void FakeEngineLink::parse(const std::string& bytes) {
    pending_ += bytes;
    for (;;) {
        const size_t at = pending_.find("<T");
        if (at == std::string::npos || pending_.size() < at + 19) return;
        uint8_t b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<uint8_t>(hex(pending_[at + 2 + 2 * i]) * 16 +
                                        hex(pending_[at + 3 + 2 * i]));
        EngineRequestSeen r;
        r.cmd = b[2];
        r.code = b[3];
        r.sub = b[4];
        r.d2 = b[5];
        r.d3 = b[6];
        size_t length = 0;
        if (r.cmd == 0xE0 || r.cmd == 0xE1 || r.cmd == 0xF0) length = b[5] | (b[6] << 8);
        if (pending_.size() < at + 19 + length) return;
        if (length > 0 && r.cmd != 0xF0) r.json = pending_.substr(at + 19, length - 1);
        if (r.cmd == 0xF0) r.payload = pending_.substr(at + 19, length);
        seen_.push_back(r);
        last_serial_ = b[1];
        pending_.erase(0, at + 19 + length);
    }
}

std::vector<EngineRequestSeen> FakeEngineLink::requests() {
    // The link numbers its frames: once the last one sent is parsed, every one before it is too
    // (loopback keeps their order), and nothing else is in flight.
    const uint8_t sent = stream_link().tx_serial;
    testing_support::wait_until([&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_serial_ == sent;
    });
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

std::vector<EngineRequestSeen> FakeEngineLink::requests(uint8_t cmd, uint8_t code, uint8_t sub) {
    std::vector<EngineRequestSeen> out;
    for (const auto& r : requests())
        if (r.cmd == cmd && r.code == code && r.sub == sub) out.push_back(r);
    return out;
}

void FakeEngineLink::clear() {
    requests();
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
    pending_.clear();
}

bool FakeEngineLink::send_to_link(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (link_addr_len_ == 0) return false;
    return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&link_addr_),
                  link_addr_len_) == static_cast<ssize_t>(bytes.size());
}

void FakeEngineLink::pump() {
    testing_support::wait_until(
        [] {
            stream_link_poll();
            return stream_link().ack_serial == stream_link().tx_serial;
        },
        std::chrono::milliseconds(500));
}

}  // namespace engine_testing
