/*
 * Runs the TCP client, the heartbeat pass and the UDP endpoint against real loopback sockets, with
 * the test playing the far side. Listener supplies a kernel-chosen port; the client connects to
 * it, and the test then accepts, reads or closes the peer descriptor to provoke the behaviour it
 * checks. Connections complete in the listen queue, so client and peer can share one thread
 * without a deadlock. The return values matter throughout: a positive count is progress, 0 from a
 * send means not connected or not open, and -1 is a failed send.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "mediacore/app/heartbeat.h"
#include "mediacore/runtime/tcp_client.h"
#include "mediacore/runtime/udp_endpoint.h"
#include "platform/testing/sandbox.h"

namespace {

// A loopback TCP listener on a free port.
class Listener {
  public:
    // The port in the address stays 0, so bind lets the kernel pick one and getsockname, which
    // must follow it, reads back the number. Failures here use EXPECT because the ASSERT macros
    // return from the function, which a constructor does not allow.
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        EXPECT_EQ(listen(fd_, 4), 0);
    }
    ~Listener() { close(fd_); }
    int port() const { return port_; }
    int accept_one() { return accept(fd_, nullptr, nullptr); }
    // True when a connection waits to be accepted within `ms`.
    bool pending(int ms) {
        // Polling leaves the connection in the queue, so a later accept_one still gets it.
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, ms) == 1;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// TCP may deliver a message in pieces, so this loops until n bytes are in. A close or an error
// ends it early with a shorter string; a peer that stays open and sends too little blocks it, as
// there is no timeout.
std::string read_some(int fd, size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
        ssize_t r = recv(fd, &out[got], n - got, 0);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
}

TEST(TcpClient, ClosedPortFailsAtOnceAndKeepsTheStoredTarget) {
    Listener listener;
    TcpClient client;
    ASSERT_EQ(client.connect("127.0.0.1", listener.port()), 1);
    const int closed = testing_support::free_tcp_port();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.connect("127.0.0.1", closed), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(client.connected());
    EXPECT_STREQ(client.address(), "127.0.0.1");
    // The failed connect must not overwrite the target of the earlier successful one, so this is
    // still the listener's port and not the closed one.
    EXPECT_EQ(client.port(), listener.port());
    EXPECT_EQ(client.send("x", 1), 0);  // not connected
}

TEST(TcpClient, SendAfterThePeerClosedIsAnErrorWithoutSignal) {
    Listener listener;
    TcpClient client;
    ASSERT_EQ(client.connect("127.0.0.1", listener.port()), 1);
    int peer = listener.accept_one();
    ASSERT_GE(peer, 0);
    EXPECT_EQ(client.send("Hello", 5), 5);
    EXPECT_EQ(read_some(peer, 5), "Hello");
    close(peer);
    // The first send may still be taken by the kernel; once the reset arrives sends fail.
    // A SIGPIPE here would end the test program.
    ssize_t result = 0;
    // The reset arrives at no fixed moment, so the loop allows up to 50 sends with 10 ms between
    // them, about half a second, and stops at the first negative result.
    for (int i = 0; i < 50 && result >= 0; ++i) {
        result = client.send("Hello", 5);
        if (result >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(result, -1);
}

TEST(TcpClient, AddressTextsLongerThanTheirRoomAreRefused) {
    Listener listener;
    // With its terminator this text takes 28 bytes, while the 28 characters of the next one would
    // need 29. The pair therefore tests both sides of the limit.
    const std::string fits(27, '1');  // not an address, but it fits the room
    const std::string too_long = "127.0.0.1" + std::string(19, ' ');  // 28 characters
    char buffer[TcpClient::kAddressCapacity];
    // The filler makes a refused copy visible: the first byte must still be 'z' afterwards, so not
    // even an empty string was written.
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_TRUE(copy_address_text(buffer, fits.c_str()));
    EXPECT_EQ(std::string(buffer), fits);
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_FALSE(copy_address_text(buffer, too_long.c_str()));
    EXPECT_EQ(buffer[0], 'z');

    TcpClient client;
    EXPECT_EQ(client.connect(too_long.c_str(), listener.port()), 0);
    EXPECT_EQ(client.connect("not-an-address", listener.port()), 0);
    // The constructor cannot report a refusal; it shows as an empty stored address, and reconnect
    // then has nothing to connect to and answers 0.
    TcpClient stored(too_long.c_str(), listener.port());
    EXPECT_STREQ(stored.address(), "");
    EXPECT_EQ(stored.reconnect(), 0);
}

TEST(TcpClient, TimedReceiveStopsAtTimeOutOrFullBuffer) {
    Listener listener;
    TcpClient client;
    ASSERT_EQ(client.connect("127.0.0.1", listener.port()), 1);
    int peer = listener.accept_one();
    ASSERT_EQ(send(peer, "0123456789", 10, 0), 10);
    char buffer[64];
    EXPECT_EQ(client.receive_timed(buffer, sizeof buffer, 1), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    ASSERT_EQ(send(peer, "abcdefgh", 8, 0), 8);
    // Four of the eight bytes fill the buffer, so "efgh" stays in the socket for the next receive.
    EXPECT_EQ(client.receive_timed(buffer, 4, 5), 4);  // full buffer ends it at once
    close(peer);
    EXPECT_EQ(client.receive_timed(buffer, sizeof buffer, 1), 4);  // the rest, then closed
}

TEST(HeartbeatSocket, FirstBytesLeaveAtOnceAndADroppedLinkIsReconnected) {
    Listener listener;
    TcpClient client;
    ASSERT_EQ(client.connect("127.0.0.1", listener.port()), 1);
    heartbeat_pass(client, "127.0.0.1", listener.port());
    int first = listener.accept_one();
    EXPECT_EQ(read_some(first, 5), "Hello");

    close(first);  // the supervisor drops the connection
    bool reconnected = false;
    // How many passes it takes to notice the drop is not fixed, so up to 100 are made, each
    // followed by a wait of at most 10 ms for the new connection.
    for (int i = 0; i < 100 && !reconnected; ++i) {
        heartbeat_pass(client, "127.0.0.1", listener.port());
        reconnected = listener.pending(10);
    }
    ASSERT_TRUE(reconnected);
    int second = listener.accept_one();
    ASSERT_GE(second, 0);
    heartbeat_pass(client, "127.0.0.1", listener.port());
    EXPECT_EQ(read_some(second, 5), "Hello");
    close(second);
}

TEST(HeartbeatSocket, WithoutSupervisorEachPassTriesToConnect) {
    const int port = testing_support::free_tcp_port();
    TcpClient client;
    heartbeat_pass(client, "127.0.0.1", port);
    EXPECT_FALSE(client.connected());
    Listener listener;  // the supervisor comes up (on its own port)
    // This pass names another port than the one before, so the client has to use the target it is
    // handed now. Nobody accepts, yet the listen queue is enough for it to count as connected.
    heartbeat_pass(client, "127.0.0.1", listener.port());
    EXPECT_TRUE(client.connected());
}

TEST(UdpEndpoint, AnswersGoToTheLastSender) {
    const int local = testing_support::free_udp_port();
    UdpEndpoint endpoint;
    // Port 9 is the remote port given at opening. The peer below has a different, kernel-chosen
    // port, so "pong" can reach it only if the endpoint took the address from the received
    // datagram.
    ASSERT_EQ(endpoint.open("127.0.0.1", 9, local), 1);

    int peer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(local));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ASSERT_EQ(sendto(peer, "ping", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);

    char buffer[16] = {};
    EXPECT_EQ(endpoint.receive(buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "ping");
    EXPECT_EQ(endpoint.send("pong", 4), 4);
    char answer[16] = {};
    EXPECT_EQ(recv(peer, answer, sizeof answer, 0), 4);
    EXPECT_STREQ(answer, "pong");
    close(peer);
}

TEST(UdpEndpoint, RefusesBadAddressesAndBusyPorts) {
    UdpEndpoint first;
    const int local = testing_support::free_udp_port();
    ASSERT_EQ(first.open("127.0.0.1", 9, local), 1);
    UdpEndpoint second;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(second.open("127.0.0.1", 9, local), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // "starts with" check.
    EXPECT_EQ(out.rfind("bind local listening addr fail", 0), 0u) << out;
    EXPECT_FALSE(second.is_open());
    EXPECT_EQ(second.open("999.1.1.1", 9, 0), 0);
    EXPECT_EQ(second.open(std::string(40, '1').c_str(), 9, 0), 0);
    EXPECT_EQ(second.send("x", 1), 0);
    char b[4];
    EXPECT_EQ(second.receive(b, sizeof b), 0);
}

}  // namespace
