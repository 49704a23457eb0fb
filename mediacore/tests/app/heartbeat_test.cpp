#include "mediacore/app/heartbeat.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

// The supervisor's listener for the engine, on a port that stands for 9999.
struct FakeSupervisor {
    int server = -1;
    explicit FakeSupervisor(int port) {
        server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        listen(server, 10);
    }
    ~FakeSupervisor() { close(server); }
    int accept_within(int ms) {
        pollfd p{server, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return -1;
        return accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

std::string read_hello(int fd, int ms) {
    std::string text;
    while (text.size() < 5) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) break;
        char buffer[16];
        ssize_t n = recv(fd, buffer, 5 - text.size(), 0);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    return text;
}

// A heartbeat thread that ends with the test, so it never outlives it into the next one.
struct HeartbeatRun {
    std::atomic<bool> running{true};
    std::thread thread{[this] { heartbeat_run(running); }};
    ~HeartbeatRun() {
        running = false;
        thread.join();
    }
};

TEST(EngineHeartbeat, FirstHelloRightAfterConnectThenReconnectAfterDrop) {
    const int port = testing_support::free_tcp_port();
    host::set_port(9999, port);
    FakeSupervisor supervisor(port);
    HeartbeatRun heartbeat;
    int first = supervisor.accept_within(10000);
    ASSERT_GE(first, 0);
    EXPECT_EQ(read_hello(first, 1500), "Hello");  // before the first 2-second sleep
    close(first);
    // One send may still go out into the closed connection; the one that fails reconnects.
    int second = supervisor.accept_within(7000);
    ASSERT_GE(second, 0);
    EXPECT_EQ(read_hello(second, 2500), "Hello");
    close(second);
}

TEST(EngineHeartbeat, KeepsTryingUntilTheSupervisorListens) {
    const int port = testing_support::free_tcp_port();
    host::set_port(9999, port);
    HeartbeatRun heartbeat;
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    FakeSupervisor supervisor(port);
    int client = supervisor.accept_within(10000);
    ASSERT_GE(client, 0);
    EXPECT_EQ(read_hello(client, 5000), "Hello");  // after the 2-second sleep that follows
    close(client);
}

}  // namespace
