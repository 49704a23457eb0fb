// A UDP endpoint: one IPv4 datagram socket with a remote address that follows the last sender.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include "mediacore/runtime/tcp_client.h"

class UdpEndpoint {
  public:
    UdpEndpoint() = default;
    // Stores the values without opening (an over-long address is not stored).
    UdpEndpoint(const char* address, int remote_port, int local_port);
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    // Opens with a 5-second receive time-out; binds the local port when it is not 0. 1 or 0.
    int open(const char* address, int remote_port, int local_port);
    // Opens with the stored values, always binding the local port (0: any), no time-out.
    int open();
    void close();
    // One datagram to the remote address: the count, -1 on error, 0 when not open.
    ssize_t send(const void* data, size_t length);
    // One datagram; its sender becomes the remote address. 0 when not open, -1 on time-out.
    ssize_t receive(void* buffer, size_t size);

    bool is_open() const { return open_; }
    const sockaddr_in& remote() const { return remote_; }

  private:
    int open_socket(const char* address, int remote_port, int local_port, bool with_timeout,
                    bool always_bind);

    char address_[TcpClient::kAddressCapacity] = {};
    int remote_port_ = 0;
    int local_port_ = 0;
    bool open_ = false;
    int fd_ = -1;
    sockaddr_in remote_{};
    sockaddr_in local_{};
};
