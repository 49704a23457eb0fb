// The commanding side of a framed link over UDP, for the tools that talk to a running program:
// sends datagrams to one address and collects the answers that come back to its socket.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/link_answer.h"

class LinkUdpClient {
  public:
    LinkUdpClient() = default;
    ~LinkUdpClient();
    LinkUdpClient(const LinkUdpClient&) = delete;
    LinkUdpClient& operator=(const LinkUdpClient&) = delete;

    // An IPv4 address or a host name, and a port. False with the reason in `error`.
    bool open(const std::string& host, int port, std::string* error);
    bool send(const uint8_t* bytes, size_t length);
    bool send(const std::vector<uint8_t>& bytes) { return send(bytes.data(), bytes.size()); }
    // Waits up to `wait_ms` for one datagram and feeds it to `reader`; false when none came
    // (complete answers are then taken with reader.next).
    bool receive(LinkAnswerReader& reader, int wait_ms);

    // Hands each complete answer to `on_answer` until it returns false (true: go on). Waits up to
    // `first_ms` for the first datagram, then until `quiet_ms` pass without one. True when any
    // answer came.
    bool collect(LinkAnswerReader& reader, int first_ms, int quiet_ms,
                 const std::function<bool(const LinkAnswer&)>& on_answer);

  private:
    int fd_ = -1;
    sockaddr_in to_{};
};

// The "<T" text of `frame` (its sum set) followed by the payload bytes as they are.
std::vector<uint8_t> link_request_bytes(LinkFrame frame, const std::vector<uint8_t>& payload);
