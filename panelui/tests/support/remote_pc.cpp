/*
 * Plays a PC that talks to a running program over loopback UDP. frame and send give each request a
 * new serial; the waiting loops then join datagrams into one string and look for an "<F" frame
 * with that serial and command, so late answers to earlier requests are passed over. Only
 * wait_started repeats its request.
 */
#include "panelui/tests/support/remote_pc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/link_frame.h"
#include "platform/testing/sandbox.h"

namespace panel_testing {

RemotePc::RemotePc(int port) : port_(port), fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

RemotePc::~RemotePc() {
    close(fd_);
}

bool RemotePc::wait_started() {
    return testing_support::wait_until(
        [&] {
            send_text("<T0001680100000069>");
            // A datagram sent before the port is open is lost, so each round sends again and waits
            // 200 ms. Whatever comes back counts; its content is not looked at.
            return !receive(200).empty();
        },
        kProgramWait);
}

std::string RemotePc::ask(uint8_t cmd, uint8_t group, uint8_t sub, const std::string& json) {
    return answer(cmd, send(cmd, group, sub, json));
}

bool RemotePc::frame(uint8_t cmd, uint8_t d0, uint8_t d1) {
    // Steps 2, 4 and so on to 250, then back to 2 (250 % 250 + 2), so 125 requests pass before a
    // serial repeats.
    serial_ = static_cast<uint8_t>(serial_ % 250 + 2);
    LinkFrame request{0, serial_, cmd, d0, d1, 0, 0, 0};
    const LinkFrameText text = frame_text(request, 'T');
    send_text(std::string(text.data(), text.size()));
    std::string bytes;
    const auto until = std::chrono::steady_clock::now() + kProgramWait;
    while (std::chrono::steady_clock::now() < until) {
        bytes += receive(200);
        for (size_t at; (at = bytes.find("<F")) != std::string::npos;) {
            // The start of a frame stays in the string until the next datagram completes it.
            if (bytes.size() < at + kLinkFrameTextSize) break;
            LinkFrame answer{};
            frame_hex_decode(bytes.data() + at, answer);
            if (answer.serial == serial_ && answer.cmd == cmd) return true;
            bytes.erase(0, at + 2);
        }
    }
    return false;
}

uint8_t RemotePc::send(uint8_t cmd, uint8_t group, uint8_t sub, const std::string& json) {
    serial_ = static_cast<uint8_t>(serial_ % 250 + 2);
    send_text(ProgramCloud::command(cmd, group, sub, json, serial_));
    return serial_;
}

std::string RemotePc::answer(uint8_t cmd, uint8_t serial, std::chrono::seconds within) {
    std::string bytes;
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        bytes += receive(200);
        const size_t at = bytes.find("<F");
        // The one byte more makes the look at bytes[json_at] below valid.
        if (at == std::string::npos || bytes.size() < at + kLinkFrameTextSize + 1) continue;
        LinkFrame f{};
        frame_hex_decode(bytes.data() + at, f);
        const size_t json_at = at + kLinkFrameTextSize;
        if (f.serial != serial || f.cmd != cmd || bytes[json_at] != '{') {
            bytes.erase(0, json_at);
            continue;
        }
        // d2 is the low byte and d3 the high byte of a length that counts one byte after the JSON:
        // d2 = 44 and d3 = 1 give 300, so 299 bytes are returned once all 300 are there.
        const size_t json_length = f.d2 + 256u * f.d3 - 1;
        if (bytes.size() >= json_at + json_length + 1) return bytes.substr(json_at, json_length);
    }
    return "";
}

void RemotePc::send_text(const std::string& text) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port_));
    sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

std::string RemotePc::receive(int ms) {
    pollfd p{fd_, POLLIN, 0};
    char buffer[8192];
    if (poll(&p, 1, ms) <= 0) return "";
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

}  // namespace panel_testing
