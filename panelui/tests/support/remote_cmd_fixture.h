// A fixture for the remote command set: the mixer link on a fake peer (virtual clock), the UDP
// ports on free loopback ports, and PCs played by UDP sockets whose frames are put straight into
// their command channels, so that every poll sees exactly the bytes the test gave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panelui/tests/support/mixer_link_fixture.h"
#include "platform/testing/sandbox.h"

namespace remote_testing {

class Pc {
  public:
    Pc();
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;
    uint64_t key() const;
    uint16_t port() const { return port_; }
    // Every datagram that arrives within the time-out, in order; after each, `more_ms` for more.
    std::vector<std::string> receive(int timeout_ms = 150, int more_ms = 50) const;

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// "<T" (kind 'T') or "<F" text of a frame with its sum set.
std::string frame_text_of(char kind, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3,
                          uint8_t serial = 7, uint8_t addr = 0);
// The ok answer of a command frame: the same bytes as an "<F" frame.
std::string ok_answer(const std::string& command_text);
// The error answer of a command frame: addr, serial, cmd and 0xFF data bytes.
std::string error_answer(const std::string& command_text);

// The device root comes first: the fake peer names its shared memory below it.
struct SandboxFirst {
    testing_support::SandboxRoot root;
};

class RemoteCmdTest : protected SandboxFirst, public mixer_testing::MixerLinkTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Puts bytes into the channel of a source (UDP port 1000 by default) and runs one poll.
    void feed(const std::string& bytes, uint32_t type = 0);
    void feed_bytes(const std::vector<uint8_t>& bytes, uint32_t type = 0);
    // feed, then the datagrams the PC gets.
    std::vector<std::string> exchange(const std::string& bytes, uint32_t type = 0);
    uint64_t source_key(uint32_t type) const;
    // The data bytes of every frame cmd/sub that reached the mixer peer so far.
    std::vector<mixer_testing::Data4> sent(uint8_t cmd, int sub);

    Pc pc;
};

}  // namespace remote_testing
