#include "panelui/devices/tcp_client.h"
#include "panelui/devices/tcp_connection_check.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "panelui/tests/support/loopback_sockets.h"
#include "platform/testing/sandbox.h"

using testing_support::wait_until;

namespace {

bool fd_open(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

std::mutex g_lock;
std::string g_received;
std::atomic<int> g_disconnects{0};

void on_message(int, const uint8_t* bytes, size_t length) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_received.append(reinterpret_cast<const char*>(bytes), length);
}
void on_disconnect(int) {
    ++g_disconnects;
}

std::string received() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_received;
}

struct TcpClientFixture : ::testing::Test {
    testing_support::LoopbackListener listener{4};
    void SetUp() override {
        g_disconnects = 0;
        g_received.clear();
        tcp_callbacks_set(on_message, on_disconnect);
    }
    // The receiving threads of this test end before the next test captures the console: each
    // prints its own "client disconnected." as it goes.
    void TearDown() override {
        EXPECT_TRUE(wait_until([] { return tcp_receivers_running() == 0; }));
        tcp_callbacks_set(nullptr, nullptr);
    }
};

TEST_F(TcpClientFixture, ConnectRefusesBadAddressesAndMissingPeers) {
    const int closed_port = testing_support::free_tcp_port();
    struct Case {
        const char* address;
        int port;
    } cases[] = {
        {"", listener.port()},          {nullptr, listener.port()},
        {"localhost", listener.port()}, {"127.0.0.1.5", listener.port()},
        {"127.0.0.1", closed_port},     {"127.0.0.1", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tcp_connect(c.address, c.port), -1) << (c.address ? c.address : "null");
    EXPECT_EQ(tcp_send(-1, "x", 1), -1);
    tcp_close(-1);  // no-op
}

TEST_F(TcpClientFixture, ReceivesChunksAndReportsThePeerClosing) {
    int socket = tcp_connect("127.0.0.1", listener.port());
    ASSERT_GE(socket, 0);
    int peer = listener.accept_one();
    char ip[16] = "";
    EXPECT_EQ(tcp_peer_ip_get(socket, ip), 0);
    EXPECT_STREQ(ip, "127.0.0.1");
    ASSERT_EQ(send(peer, "from the supervisor", 19, 0), 19);
    EXPECT_TRUE(wait_until([] { return received() == "from the supervisor"; }));

    testing::internal::CaptureStdout();
    close(peer);
    EXPECT_TRUE(wait_until([&] { return !tcp_receiver_running(socket); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "client disconnected.\n");
    EXPECT_EQ(g_disconnects, 1);
    // The owner still holds the socket: a send fails (no SIGPIPE) until it lets go.
    EXPECT_TRUE(fd_open(socket));
    EXPECT_LT(tcp_send(socket, "Hello", 5), 0);
    tcp_close(socket);
    EXPECT_FALSE(fd_open(socket));
}

// A reset connection is a receive error: the thread reports it and ends instead of spinning.
TEST_F(TcpClientFixture, ReceiveErrorEndsTheThread) {
    int socket = tcp_connect("127.0.0.1", listener.port());
    ASSERT_GE(socket, 0);
    int peer = listener.accept_one();
    ASSERT_EQ(send(socket, "x", 1, 0), 1);  // unread data makes the close a reset
    ASSERT_TRUE(wait_until([&] {
        int waiting = 0;
        return ioctl(peer, FIONREAD, &waiting) == 0 && waiting > 0;
    }));
    linger hard{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    testing::internal::CaptureStderr();
    close(peer);
    EXPECT_TRUE(wait_until([&] { return !tcp_receiver_running(socket); }));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("receive failed!"), std::string::npos);
    EXPECT_EQ(g_disconnects, 1);
    tcp_close(socket);
    EXPECT_FALSE(fd_open(socket));
}

// The owner lets go first: the receiving thread closes the socket, once, and a socket that gets
// the same number afterwards is left alone.
TEST_F(TcpClientFixture, SocketIsClosedExactlyOnce) {
    for (int round = 0; round < 3; ++round) {
        int socket = tcp_connect("127.0.0.1", listener.port());
        ASSERT_GE(socket, 0);
        int peer = listener.accept_one();
        tcp_close(socket);
        ASSERT_TRUE(wait_until([&] { return !tcp_receiver_running(socket); }));
        EXPECT_FALSE(fd_open(socket));
        int reused = ::socket(AF_INET, SOCK_DGRAM, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(fd_open(reused));
        close(reused);
        close(peer);
    }
}

}  // namespace

namespace {

TEST_F(TcpClientFixture, OneShotCheckSaysWhetherThePeerAccepts) {
    const int closed_port = testing_support::free_tcp_port();
    struct Case {
        const char* address;
        int port;
        bool ok;
        const char* line;
    } cases[] = {
        {"127.0.0.1", listener.port(), true, "tcp_connect  sucess.\n"},
        {"127.0.0.1", closed_port, false, "tcp_connect  failed.\n"},
        {"", listener.port(), false, "tcp_connect  failed.\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(tcp_connection_check(c.address, c.port), c.ok) << c.port;
        // The connection's receiving thread adds its own line as it goes; it ends before the
        // next case captures.
        EXPECT_TRUE(wait_until([] { return tcp_receivers_running() == 0; }));
        EXPECT_EQ(testing::internal::GetCapturedStdout().find(c.line), 0u);
    }
}

}  // namespace
