/*
 * Sends request datagrams to one IPv4 address and collects the answers from the same socket. open
 * has to succeed first, since it fills both the address and the descriptor that the other methods
 * use. collect drives receive, which feeds the caller's reader one datagram at a time, and empties
 * that reader before it waits again.
 */
#include "common/link_udp_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

LinkUdpClient::~LinkUdpClient() {
    if (fd_ >= 0) close(fd_);
}

bool LinkUdpClient::open(const std::string& host, int port, std::string* error) {
    if (port <= 0 || port > 65535) {
        *error = "port " + std::to_string(port) + " is not 1-65535";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        *error = "host " + host + ": " + gai_strerror(rc);
        return false;
    }
    // The AF_INET hint makes the first result a sockaddr_in, so the copy fits. The lookup was
    // given no service, so the port is filled in afterwards.
    std::memcpy(&to_, found->ai_addr, sizeof to_);
    freeaddrinfo(found);
    to_.sin_port = htons(static_cast<uint16_t>(port));
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool LinkUdpClient::send(const uint8_t* bytes, size_t length) {
    // A failed sendto gives -1, which does not match the length; true means the system took the
    // datagram, not that it arrived.
    return sendto(fd_, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) ==
           static_cast<ssize_t>(length);
}

bool LinkUdpClient::receive(LinkAnswerReader& reader, int wait_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    // Larger than any UDP payload, so recv cuts nothing off.
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        // Worked out anew on each pass, so an interrupted poll or an empty datagram does not
        // restart the wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
        if (got <= 0) continue;
        reader.feed(buffer.data(), static_cast<size_t>(got));
        return true;
    }
}

bool LinkUdpClient::collect(LinkAnswerReader& reader, int first_ms, int quiet_ms,
                            const std::function<bool(const LinkAnswer&)>& on_answer) {
    bool any = false;
    bool datagram = false;
    // Each datagram restarts the quiet time, even one that completes no answer.
    while (receive(reader, datagram ? quiet_ms : first_ms)) {
        datagram = true;
        LinkAnswer answer;
        while (reader.next(answer)) {
            any = true;
            if (!on_answer(answer)) return true;
        }
    }
    return any;
}

std::vector<uint8_t> link_request_bytes(LinkFrame frame, const std::vector<uint8_t>& payload) {
    const LinkFrameText text = frame_text(frame, 'T');
    // Sized once and filled: growing the frame's bytes by an insert reallocates for nothing.
    std::vector<uint8_t> bytes(text.size() + payload.size());
    std::copy(text.begin(), text.end(), bytes.begin());
    std::copy(payload.begin(), payload.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(text.size()));
    return bytes;
}
