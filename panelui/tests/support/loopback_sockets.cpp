#include "panelui/tests/support/loopback_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace testing_support {

LoopbackListener::LoopbackListener(int backlog) {
    server_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(server_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(server_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(server_, backlog);
}

LoopbackListener::~LoopbackListener() {
    close(server_);
}

int LoopbackListener::accept_one() {
    return accept4(server_, nullptr, nullptr, SOCK_CLOEXEC);
}

int LoopbackListener::accept_within(int ms) {
    pollfd p{server_, POLLIN, 0};
    // accept4 has no timeout of its own, so the wait is bounded here.
    if (poll(&p, 1, ms) != 1) return -1;
    return accept_one();
}

int loopback_udp_socket(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    socklen_t length = sizeof(local);
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    *port = ntohs(local.sin_port);
    return fd;
}

std::string read_within(int fd, int ms, size_t enough) {
    using Clock = std::chrono::steady_clock;
    std::string text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        // The rest truncates to 0 in the last millisecond and can turn negative once the deadline
        // has passed, which poll takes as no timeout; at least 1 keeps the wait finite.
        if (poll(&p, 1, std::max(left, 1)) != 1) break;
        char buffer[64];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        if (text.size() >= enough) break;
    }
    return text;
}

}  // namespace testing_support
