// The remote-control ports on loopback, moved to free ports, with PCs played by UDP sockets.
#include "panelui/remote/remote_udp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "panelui/remote/command_channel.h"
#include "panelui/tests/support/loopback_sockets.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

// A PC on the loopback interface.
class BarePc {
  public:
    BarePc() { fd_ = testing_support::loopback_udp_socket(&port_); }
    ~BarePc() { close(fd_); }
    uint64_t key() const { return udp_source_key(htonl(INADDR_LOOPBACK), port_); }
    void send(int documented_port, const std::string& bytes) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(host::port(documented_port)));
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    // The sizes of the datagrams that arrive within the time-out, and their joined bytes.
    std::vector<size_t> receive(std::string* joined, int timeout_ms = 500) const {
        std::vector<size_t> sizes;
        char buffer[8192];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, timeout_ms) <= 0) break;
            ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
            if (n < 0) break;
            sizes.push_back(static_cast<size_t>(n));
            if (joined) joined->append(buffer, static_cast<size_t>(n));
            timeout_ms = 100;
        }
        return sizes;
    }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

int channel_of(uint32_t type, uint64_t key) {
    for (int i = 0; i < kCommandChannelCount; ++i)
        if (command_channel(i).type == type && command_channel(i).key == key) return i;
    return -1;
}

// Waits until the source's channel holds `count` bytes and returns them.
std::string channel_bytes(uint32_t type, uint64_t key, size_t count) {
    std::string out;
    testing_support::wait_until([&] {
        int channel = channel_of(type, key);
        if (channel < 0) return false;
        command_channel_handover_take(channel);
        uint8_t b;
        while (command_channel_get(channel, b) > 0)
            out.push_back(static_cast<char>(b));
        return out.size() >= count;
    });
    return out;
}

class RemoteUdp : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        host::set_port(kRemotePort1000, testing_support::free_udp_port());
        host::set_port(kRemotePort2000, testing_support::free_udp_port());
        command_channels_init();
        ASSERT_EQ(udp1000_server_start(), PortOpen::Ok);
        ASSERT_TRUE(udp2000_server_start());
    }
    void SetUp() override { command_channels_reset(); }
};

const std::string kFrame = "<T000168010000006a>";

TEST_F(RemoteUdp, FrameReachesTheSendersChannel) {
    BarePc pc;
    pc.send(kRemotePort1000, kFrame);
    EXPECT_EQ(channel_bytes(kSourceUdp1000, pc.key(), kFrame.size()), kFrame);
    EXPECT_EQ(udp1000_last_sender(), pc.key());

    BarePc other;
    other.send(kRemotePort2000, kFrame);
    EXPECT_EQ(channel_bytes(kSourceUdp2000, other.key(), kFrame.size()), kFrame);
    EXPECT_NE(channel_of(kSourceUdp1000, pc.key()), channel_of(kSourceUdp2000, other.key()));
}

TEST_F(RemoteUdp, FrameSplitAcrossDatagramsArrivesWhole) {
    BarePc pc;
    pc.send(kRemotePort1000, kFrame.substr(0, 7));
    pc.send(kRemotePort1000, kFrame.substr(7, 5));
    pc.send(kRemotePort1000, kFrame.substr(12));
    EXPECT_EQ(channel_bytes(kSourceUdp1000, pc.key(), kFrame.size()), kFrame);
}

// A datagram of the receive size comes whole; a longer one, which would come cut, is refused whole:
// nothing of it reaches a channel, and its start waits for the main loop to answer it.
TEST_F(RemoteUdp, ALongerDatagramThanTheReceiveSizeIsRefusedWhole) {
    BarePc pc;
    pc.send(kRemotePort1000, std::string(kRemoteDatagramMax, 'a'));
    EXPECT_EQ(channel_bytes(kSourceUdp1000, pc.key(), kRemoteDatagramMax).size(),
              kRemoteDatagramMax);
    BarePc other;
    other.send(kRemotePort1000, std::string(5000, 'b'));
    std::vector<SourceBacklog::GaveWay> refused;
    EXPECT_TRUE(testing_support::wait_until([&] {
        refused = command_channel_gave_way_take();
        return !refused.empty();
    }));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].key, other.key());
    EXPECT_TRUE(refused[0].whole);
    EXPECT_EQ(channel_of(kSourceUdp1000, other.key()), -1);
}

TEST_F(RemoteUdp, LongAnswerLeavesInDatagramsOf1152) {
    BarePc pc;
    pc.send(kRemotePort1000, kFrame);
    channel_bytes(kSourceUdp1000, pc.key(), kFrame.size());
    command_channel_current_set(channel_of(kSourceUdp1000, pc.key()));
    std::string answer;
    for (int i = 0; i < 3000; ++i)
        answer.push_back(static_cast<char>('0' + i % 43));
    channel_send(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
    std::string joined;
    EXPECT_EQ(pc.receive(&joined), (std::vector<size_t>{1152, 1152, 696}));
    EXPECT_EQ(joined, answer);
}

// Each port-2000 source gets its own answers, also when another PC sent the later datagram.
TEST_F(RemoteUdp, Port2000AnswersReachTheChannelsOwnSource) {
    BarePc first, second;
    first.send(kRemotePort2000, kFrame);
    channel_bytes(kSourceUdp2000, first.key(), kFrame.size());
    second.send(kRemotePort2000, kFrame);
    channel_bytes(kSourceUdp2000, second.key(), kFrame.size());
    ASSERT_EQ(udp2000_last_sender(), second.key());

    command_channel_current_set(channel_of(kSourceUdp2000, first.key()));
    const std::string answer = "<F000168010000006a>";
    testing::internal::CaptureStdout();
    channel_send(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
    std::string out = testing::internal::GetCapturedStdout();
    std::string got_first, got_second;
    EXPECT_EQ(first.receive(&got_first), (std::vector<size_t>{19}));
    EXPECT_EQ(got_first, answer);
    EXPECT_TRUE(second.receive(&got_second, 100).empty());
    char expected[96];
    std::snprintf(expected, sizeof(expected), "send_rem_port=%d,ip=0x%x,len=19",
                  source_key_port(first.key()), source_key_address(first.key()));
    // One line (with the count of those held back before it, when other tests sent answers on
    // this port within the log's period).
    EXPECT_EQ(out.rfind(expected, 0), 0u) << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}

TEST_F(RemoteUdp, SerialAndCloudSourcesGetNoAnswer) {
    BarePc pc;
    pc.send(kRemotePort1000, kFrame);
    channel_bytes(kSourceUdp1000, pc.key(), kFrame.size());
    const uint8_t cloud_frame[] = "<T0001";
    IsrReceiveBuffer(kSourceCloud, 0, cloud_frame, 6);
    command_channel_current_set(channel_of(kSourceCloud, 0));
    channel_send(reinterpret_cast<const uint8_t*>("answer"), 6);
    EXPECT_TRUE(pc.receive(nullptr, 100).empty());
}

// A second instance of the program ends at once: port 1000 is taken.
TEST(RemoteUdpStart, Port1000InUseIsNotBound) {
    int taken = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    host::set_port(kRemotePort1000, ntohs(address.sin_port));
    testing::internal::CaptureStderr();
    EXPECT_EQ(udp1000_server_start(), PortOpen::NotBound);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("bind"), std::string::npos);
    // Port 2000 in use only costs the program that port.
    host::set_port(kRemotePort2000, ntohs(address.sin_port));
    EXPECT_FALSE(udp2000_server_start());
    close(taken);
}

}  // namespace
