// Whose process a heartbeat connection comes from: the far end's socket found in the kernel's
// tables, and the process that holds it.
#include "wardend/heartbeat_peer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

sockaddr_in end_of(const char* address, int port) {
    sockaddr_in end{};
    end.sin_family = AF_INET;
    end.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &end.sin_addr);
    return end;
}

// The far end of a table line is found by both of its addresses, as the kernel prints them.
TEST(HeartbeatPeer, TheTableLineOfBothEndsGivesTheInode) {
    const std::string heading =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n";
    // 127.0.0.1:40000 -> 127.0.0.1:9999 (0x9C40 -> 0x270F), and the accepted end the other way.
    const std::string v4 = heading +
                           "   0: 0100007F:270F 0100007F:9C40 01 00000000:00000000 00:00000000 "
                           "00000000  1000        0 5551 1 0000000000000000 20 4 30 10 -1\n"
                           "   1: 0100007F:9C40 0100007F:270F 01 00000000:00000000 00:00000000 "
                           "00000000  1000        0 4242 1 0000000000000000 20 4 30 10 -1\n";
    const std::string v6 =
        heading +
        "   0: 0000000000000000FFFF00000100007F:9C40 0000000000000000FFFF00000100007F:270F 01 "
        "00000000:00000000 00:00000000 00000000  1000        0 7777 1 0000000000000000 20 4 30 "
        "10 -1\n";
    const sockaddr_in client = end_of("127.0.0.1", 40000);
    const sockaddr_in server = end_of("127.0.0.1", 9999);
    struct Case {
        const char* name;
        std::string table;
        sockaddr_in local, remote;
        unsigned long long inode;
    } cases[] = {
        {"IPv4 client end", v4, client, server, 4242},
        {"IPv4 accepted end", v4, server, client, 5551},
        {"IPv4-mapped in tcp6", v6, client, server, 7777},
        {"other port", v4, end_of("127.0.0.1", 40001), server, 0},
        {"other address", v4, end_of("127.0.0.2", 40000), server, 0},
        {"heading only", heading, client, server, 0},
        {"cut line", heading + "   1: 0100007F:9C40 0100007F:270F 01\n", client, server, 0},
        {"not hex", heading + "   1: 0100007G:9C40 0100007F:270F 01 0:0 0:0 0 1 0 12 1\n", client,
         server, 0},
        {"inode not a number",
         heading + "   1: 0100007F:9C40 0100007F:270F 01 0:0 0:0 0 1 0 12x 1\n", client, server, 0},
        {"empty", "", client, server, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(socket_table_inode(c.table, c.local, c.remote), c.inode) << c.name;
}

// A real loopback connection: the accepted end leads to the connecting socket, which this process
// holds and no other.
TEST(HeartbeatPeer, AnAcceptedConnectionLeadsToTheConnectingProcess) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = end_of("127.0.0.1", 0);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 1), 0);
    socklen_t length = sizeof address;
    getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int accepted = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);

    struct stat client_socket {};
    ASSERT_EQ(fstat(client, &client_socket), 0);
    const long long inode = connection_peer_inode(accepted);
    EXPECT_EQ(inode, static_cast<long long>(client_socket.st_ino));
    EXPECT_TRUE(process_holds_socket(getpid(), client_socket.st_ino));
    EXPECT_EQ(socket_holder(client_socket.st_ino), getpid());
    // Another process (our parent) holds none of our sockets; no process holds inode 0.
    EXPECT_FALSE(process_holds_socket(getppid(), client_socket.st_ino));
    EXPECT_FALSE(process_holds_socket(getpid(), 0));

    // Once the client closed, its end is gone (or waits as a socket no process holds).
    close(client);
    const long long after = connection_peer_inode(accepted);
    EXPECT_TRUE(after <= 0 ||
                !process_holds_socket(getpid(), static_cast<unsigned long long>(after)))
        << after;
    close(accepted);
    close(server);
}

}  // namespace
