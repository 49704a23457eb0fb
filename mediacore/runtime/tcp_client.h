// A small TCP client over one IPv4 stream socket (the heartbeat's connection).
#pragma once

#include <sys/types.h>

class TcpClient {
  public:
    // Room for an IPv4 address text; longer texts are refused.
    static constexpr int kAddressCapacity = 28;

    TcpClient() = default;
    // Stores the address and port without connecting (an over-long address is not stored).
    TcpClient(const char* address, int port);
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Closes an open connection, then connects to the dotted address and port: 1 or 0.
    int connect(const char* address, int port);
    // Connects again to the stored address and port.
    int reconnect();
    void close();
    // One send: the count sent, -1 on error, 0 when not connected. Never raises SIGPIPE.
    ssize_t send(const void* data, size_t length);
    // One receive: the count, 0 when not connected or closed by the peer, -1 on error.
    ssize_t receive(void* buffer, size_t size);
    // Reads until the buffer is full, the peer stops, or `seconds` have passed in all waits.
    int receive_timed(char* buffer, int capacity, int seconds);

    bool connected() const { return connected_; }
    const char* address() const { return address_; }
    int port() const { return port_; }

  private:
    char address_[kAddressCapacity] = {};
    int port_ = 0;
    bool connected_ = false;
    int fd_ = -1;
};

// Copies an address text into a buffer of kAddressCapacity bytes: false (and the buffer
// untouched) when the text does not fit.
bool copy_address_text(char* out, const char* address);
