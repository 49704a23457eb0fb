// A scripted stand-in for the media engine's command port: a UDP socket on a free loopback port
// that the stream-control link is pointed at (again whenever another suite pointed it elsewhere).
// It acknowledges every frame at once (so the link never waits for flow) and keeps the requests it
// got: frame and JSON text. The engine's state replies are not sent; tests give the page the
// engine's state through the reply parsers, as the link's answer handler would.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

namespace engine_testing {

struct EngineRequestSeen {
    uint8_t cmd = 0, code = 0, sub = 0;
    std::string json;  // payload text without its sum byte; empty for a bare frame
    uint8_t d2 = 0, d3 = 0;
    std::string payload;  // an 0xF0 frame's bytes as sent (its sum byte included where it has one)
};

class FakeEngineLink {
  public:
    // The one instance; the first call starts the link against it.
    static FakeEngineLink& get();
    // Requests received so far, oldest first: it waits (up to a deadline) until the last frame the
    // link has sent is among them, as a loaded machine may hold a datagram on loopback a while.
    std::vector<EngineRequestSeen> requests();
    // Only those with this command, code and sub-code.
    std::vector<EngineRequestSeen> requests(uint8_t cmd, uint8_t code, uint8_t sub);
    void clear();
    // Lets the link take the acknowledgements sent so far.
    void pump();
    // Sends bytes of the engine's own (an answer frame and its payload) to the link's address
    // (known once the link has sent anything); false before that.
    bool send_to_link(const std::string& bytes);

  private:
    FakeEngineLink();
    // Points the stream-control link at this socket.
    void link_point();
    void loop();
    void parse(const std::string& bytes);
    int fd_ = -1;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<EngineRequestSeen> seen_;
    std::string pending_;
    uint8_t last_serial_ = 0;  // serial of the last complete frame parsed
    std::thread thread_;
    sockaddr_storage link_addr_{};
    socklen_t link_addr_len_ = 0;
};

}  // namespace engine_testing
