/*
 * Checks udp_receive over real loopback sockets: one LoopbackSocket receives, a second one sends,
 * and the reported key must equal the one built from the sender's own bound address. The first
 * test runs a table of datagrams through a single receiver, whose state carries over from case to
 * case. The second swaps the receiver's descriptor between -1 and a live socket to start, end and
 * restart a run of errors.
 */
#include "common/udp_receive.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/source_key.h"

namespace {

// A socket bound to a free loopback port; receives give up after 30 s instead of hanging a run.
struct LoopbackSocket {
    int fd = -1;
    sockaddr_in address{};

    LoopbackSocket() {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The bind asked for port 0, so the kernel chose one; getsockname writes that port into
        // address, where send_to and key() read it.
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        timeval limit{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~LoopbackSocket() { ::close(fd); }
    void send_to(const LoopbackSocket& to, const std::string& bytes) const {
        ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0,
                           reinterpret_cast<const sockaddr*>(&to.address), sizeof to.address),
                  static_cast<ssize_t>(bytes.size()));
    }
    uint64_t key() const {
        return udp_source_key(address.sin_addr.s_addr, ntohs(address.sin_port));
    }
};

TEST(UdpReceive, DatagramsWithTheirSendersKey) {
    LoopbackSocket port;
    LoopbackSocket pc;
    uint8_t buffer[8] = {};
    // Capacity 6 in a buffer of 8: six bytes fit whole, while ten bytes must come back as length 6
    // with cut set.
    UdpReceiver receiver{port.fd, buffer, 6};
    struct Case {
        const char* name;
        std::string sent;
        UdpReceive result;
        std::string got;
        bool cut;
    } cases[] = {
        {"one datagram", "<T01", UdpReceive::Datagram, "<T01", false},
        {"an empty datagram is nothing", "", UdpReceive::Nothing, "", false},
        {"a datagram of the capacity is whole", "012345", UdpReceive::Datagram, "012345", false},
        {"a longer datagram is cut at the capacity, and said to be", "0123456789",
         UdpReceive::Datagram, "012345", true},
    };
    for (const Case& c : cases) {
        pc.send_to(port, c.sent);
        uint64_t key = 0;
        size_t length = 0;
        ASSERT_EQ(udp_receive(receiver, key, length), c.result) << c.name;
        // Nothing leaves key, length and cut unwritten, so there is no more to compare.
        if (c.result != UdpReceive::Datagram) continue;
        EXPECT_EQ(key, pc.key()) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), c.got) << c.name;
        EXPECT_EQ(receiver.cut, c.cut) << c.name;
    }
}

TEST(UdpReceive, ARunOfErrorsIsReportedFirstThenRepeatedUntilAReceiveWorks) {
    LoopbackSocket port;
    LoopbackSocket pc;
    uint8_t buffer[8] = {};
    UdpReceiver receiver{-1, buffer, sizeof buffer};
    uint64_t key = 0;
    size_t length = 0;
    EXPECT_EQ(udp_receive(receiver, key, length), UdpReceive::FirstError);
    // This also shows that errno survives the pause made before udp_receive returns.
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(udp_receive(receiver, key, length), UdpReceive::RepeatedError);
    receiver.fd = port.fd;
    pc.send_to(port, "x");
    EXPECT_EQ(udp_receive(receiver, key, length), UdpReceive::Datagram);
    // The datagram just taken cleared failing, so this failure opens a new run.
    receiver.fd = -1;
    EXPECT_EQ(udp_receive(receiver, key, length), UdpReceive::FirstError);
}

}  // namespace
