/*
 * Exchanges datagrams over one socket, sending to whatever remote_ holds. Both open calls go
 * through open_socket and differ in the receive time-out and in when the local port is bound. A
 * receive replaces remote_, so the next send answers that sender, while address_ and remote_port_
 * keep the opened values for an open without arguments.
 */
#include "mediacore/runtime/udp_endpoint.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "mediacore/runtime/console.h"

UdpEndpoint::UdpEndpoint(const char* address, int remote_port, int local_port) {
    if (copy_address_text(address_, address)) {
        remote_port_ = remote_port;
        local_port_ = local_port;
    }
}

UdpEndpoint::~UdpEndpoint() {
    close();
}

void UdpEndpoint::close() {
    if (!open_) return;
    ::close(fd_);
    fd_ = -1;
    open_ = false;
}

int UdpEndpoint::open(const char* address, int remote_port, int local_port) {
    return open_socket(address, remote_port, local_port, true, false);
}

int UdpEndpoint::open() {
    char text[TcpClient::kAddressCapacity];
    std::memcpy(text, address_, sizeof text);
    return open_socket(text, remote_port_, local_port_, false, true);
}

int UdpEndpoint::open_socket(const char* address, int remote_port, int local_port,
                             bool with_timeout, bool always_bind) {
    close();
    char text[TcpClient::kAddressCapacity];
    if (!copy_address_text(text, address)) return 0;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    if (with_timeout) {
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<uint16_t>(local_port));
    // Without a bind the kernel picks a local port at the first send; always_bind with port 0 has
    // it picked here, so the endpoint can receive before it has sent.
    if (always_bind || local_port != 0) {
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            console_print("bind local listening addr fail: port %d\r\n", local_port);
            ::close(fd);
            return 0;
        }
        if (always_bind) console_print("bind local listening addr suceed\r\n");
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(remote_port));
    if (inet_pton(AF_INET, text, &remote.sin_addr) != 1) {
        ::close(fd);
        return 0;
    }
    // Members change only after the last step that can fail, so a failed open leaves the endpoint
    // closed with its earlier stored values.
    fd_ = fd;
    open_ = true;
    std::memcpy(address_, text, sizeof text);
    remote_port_ = remote_port;
    local_port_ = local_port;
    remote_ = remote;
    local_ = local;
    return 1;
}

ssize_t UdpEndpoint::send(const void* data, size_t length) {
    if (!open_) return 0;
    return ::sendto(fd_, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&remote_),
                    sizeof remote_);
}

ssize_t UdpEndpoint::receive(void* buffer, size_t size) {
    if (!open_) return 0;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t n = ::recvfrom(fd_, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &length);
    // An empty datagram gives 0 and still moves the remote address; an error or time-out keeps the
    // earlier one.
    if (n >= 0) remote_ = from;
    return n;
}
