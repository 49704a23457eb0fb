/*
 * Holds at most one IPv4 stream socket, with connected_ deciding whether fd_ may be used. A
 * successful connect sets descriptor, flag, address and port together, so a failed try leaves the
 * earlier address and port for reconnect. A failed send or receive does not close the socket: the
 * owner has to close or connect again.
 */
#include "mediacore/runtime/tcp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "common/time_util.h"

bool copy_address_text(char* out, const char* address) {
    if (!address) return false;
    // The terminator needs a byte too: 27 characters fit, 28 are refused.
    size_t length = strnlen(address, TcpClient::kAddressCapacity);
    if (length >= static_cast<size_t>(TcpClient::kAddressCapacity)) return false;
    std::memcpy(out, address, length + 1);
    return true;
}

TcpClient::TcpClient(const char* address, int port) {
    if (copy_address_text(address_, address)) port_ = port;
}

TcpClient::~TcpClient() {
    close();
}

int TcpClient::connect(const char* address, int port) {
    // The old connection goes first, even when the new address is then refused.
    close();
    char text[kAddressCapacity];
    if (!copy_address_text(text, address)) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, text, &addr.sin_addr) != 1) return 0;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return 0;
    }
    fd_ = fd;
    connected_ = true;
    std::memcpy(address_, text, sizeof text);
    port_ = port;
    return 1;
}

int TcpClient::reconnect() {
    char text[kAddressCapacity];
    std::memcpy(text, address_, sizeof text);
    return connect(text, port_);
}

void TcpClient::close() {
    if (!connected_) return;
    ::close(fd_);
    fd_ = -1;
    connected_ = false;
}

ssize_t TcpClient::send(const void* data, size_t length) {
    if (!connected_) return 0;
    return ::send(fd_, data, length, MSG_NOSIGNAL);
}

ssize_t TcpClient::receive(void* buffer, size_t size) {
    if (!connected_) return 0;
    return ::recv(fd_, buffer, size, 0);
}

int TcpClient::receive_timed(char* buffer, int capacity, int seconds) {
    if (!connected_ || capacity <= 0) return 0;
    const uint32_t budget_ms = seconds > 0 ? static_cast<uint32_t>(seconds) * 1000u : 0;
    const uint32_t start = static_cast<uint32_t>(now_ms());
    int total = 0;
    while (total < capacity) {
        // Unsigned subtraction survives a wrap of the 32-bit clock: from 0xFFFFFF00 to 0x100 is
        // 512 ms.
        uint32_t spent = static_cast<uint32_t>(now_ms()) - start;
        if (spent >= budget_ms) break;
        pollfd p{fd_, POLLIN, 0};
        // Waits only for what is left: 1200 ms into a 5 s budget, at most 3800 ms.
        if (::poll(&p, 1, static_cast<int>(budget_ms - spent)) <= 0) break;
        int room = capacity - total;
        if (room > 1024) room = 1024;
        ssize_t n = ::recv(fd_, buffer + total, static_cast<size_t>(room), 0);
        // A close or an error still returns the bytes gathered so far.
        if (n <= 0) break;
        total += static_cast<int>(n);
    }
    return total;
}
