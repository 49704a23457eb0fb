// Sockets on free ports of the loopback address, standing in for the peers of the program.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// A TCP listener.
class LoopbackListener {
  public:
    explicit LoopbackListener(int backlog = 10);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    // The next connection; blocks until one comes.
    int accept_one();
    // The next connection within `ms`, else -1.
    int accept_within(int ms);

  private:
    int server_ = -1;
    int port_ = 0;
};

// A UDP socket bound to a free loopback port; the port is stored in `port`.
int loopback_udp_socket(uint16_t* port);

// Bytes that arrive on `fd` within `ms`, stopping early once `enough` bytes are there or the peer
// closes.
std::string read_within(int fd, int ms, size_t enough);

}  // namespace testing_support
