// UDP chunk link and UDP server on the loopback: packet layout, sequence rules, forged lengths,
// exit, and the server's delivery and stop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "mediacore/outputs/udp/udp_chunk_link.h"
#include "mediacore/outputs/udp/udp_server.h"
#include "platform/testing/sandbox.h"

namespace {
using Bytes = std::vector<uint8_t>;
using testing_support::wait_until;

// Both fields go in network byte order. Port 0 is allowed too: a bind with it lets the kernel
// choose a free port.
sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// A plain UDP socket on the loopback for the test's side of the link.
struct Peer {
    Peer() { fd = socket(AF_INET, SOCK_DGRAM, 0); }
    ~Peer() { close(fd); }
    // Binds to port 0, then asks the socket which port the kernel gave it and returns that in host
    // order. The five second receive timeout turns a lost packet into a failed check instead of a
    // test that hangs.
    int bind_free() {
        sockaddr_in a = loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return ntohs(a.sin_port);
    }
    Bytes receive() {
        Bytes b(20000);
        const ssize_t n = recv(fd, b.data(), b.size(), 0);
        // A timeout or an error comes back as an empty vector, which looks the same as an empty
        // datagram.
        b.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return b;
    }
    void send_to(int port, const Bytes& b) {
        sockaddr_in a = loopback(port);
        sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    int fd;
};

// Builds one link packet by hand, so a test can break the rules the real sender keeps. Without
// claimed_length the length field is honest: 10 payload bytes give 32 + 10 = 42. Any value from 0
// up is written as it stands, while the datagram keeps its real size. The header fields not set
// here stay zero.
Bytes chunk(uint32_t message_sn, uint16_t packet_sn, const Bytes& payload,
            int claimed_length = -1) {
    UdpChunkHeader h{};
    h.magic = kUdpChunkMagic;
    h.message_sn = message_sn;
    h.message_length = static_cast<uint32_t>(payload.size());
    h.packet_sn = packet_sn;
    h.packet_length =
        static_cast<uint16_t>(claimed_length >= 0 ? claimed_length : 32 + payload.size());
    Bytes b(sizeof h);
    std::memcpy(b.data(), &h, sizeof h);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// The packet must hold at least a whole header, since the copy takes sizeof h bytes without
// looking at the vector's size.
UdpChunkHeader header_of(const Bytes& b) {
    UdpChunkHeader h{};
    std::memcpy(&h, b.data(), sizeof h);
    return h;
}

// Receiver on a free port; closed with the fixture.
struct ReceiverFixture : ::testing::Test {
    void SetUp() override {
        port = testing_support::free_udp_port();
        // A fatal failure here makes gtest skip the test body, so no test runs against a receiver
        // that never started.
        ASSERT_EQ(udp_recv_init(port), 0);
    }
    void TearDown() override { udp_recv_close(); }
    int port = 0;
    Peer peer;
};
}  // namespace

TEST(UdpChunkSend, MessagesAreCutIntoNumberedPackets) {
    Peer peer;
    const int port = peer.bind_free();
    ASSERT_EQ(udp_send_init("127.0.0.1", port), 0);
    Bytes message(2500);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(udp_send(message.data(), 2500), 2500);
    // 2500 bytes are cut into payloads of 1000, 1000 and 500, and each packet adds its 32 byte
    // header.
    const int lengths[] = {1032, 1032, 532};
    Bytes joined;
    for (int i = 0; i < 3; ++i) {
        const Bytes p = peer.receive();
        ASSERT_EQ(static_cast<int>(p.size()), lengths[i]);
        const UdpChunkHeader h = header_of(p);
        EXPECT_EQ(h.magic, kUdpChunkMagic);
        EXPECT_EQ(h.message_sn, 1u);
        EXPECT_EQ(h.message_length, 2500u);
        // Packet numbers count from 1 but offsets from 0: the second packet has packet_sn 2 and
        // offset 1000.
        EXPECT_EQ(h.packet_sn, i + 1);
        EXPECT_EQ(h.packet_length, lengths[i]);
        EXPECT_EQ(h.offset, 1000u * i);
        // The running total includes the packet that carries it, so it reads 1000, 2000 and then
        // 2500.
        EXPECT_EQ(h.total_bytes, i < 2 ? 1000u * (i + 1) : 2500u);
        joined.insert(joined.end(), p.begin() + 32, p.end());
    }
    EXPECT_EQ(joined, message);
    // An empty message sends nothing but spends its serial number.
    EXPECT_EQ(udp_send(message.data(), 0), 0);
    EXPECT_EQ(udp_send(message.data(), 10), 10);
    // The 2500 byte message was number 1 and the empty one took 2, which leaves 3 for this one.
    EXPECT_EQ(header_of(peer.receive()).message_sn, 3u);
    // The run flag stops a send before its next packet.
    udp_chunk_set_run_flag(0);
    EXPECT_EQ(udp_send(message.data(), 10), 0);
    // The flag is not part of a single send, so it has to be raised again for later sends to go
    // out.
    udp_chunk_set_run_flag(1);
    EXPECT_EQ(udp_send_close(), 0);
    // A second close finds nothing open and answers 1.
    EXPECT_EQ(udp_send_close(), 1);
}

TEST_F(ReceiverFixture, PayloadsComeOutInOrderAndExitGivesZero) {
    ASSERT_EQ(udp_send_init("127.0.0.1", port), 0);
    // 10240 bytes travel as ten payloads of 1000 and one of 240. With the i * 13 pattern
    // neighbouring payloads start 200 apart (modulo 256), so swapped packets would show in the
    // comparison.
    Bytes message(10240);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(i * 13);
    ASSERT_EQ(udp_send(message.data(), 10240), 10240);
    Bytes joined, buf(1000);
    while (joined.size() < message.size()) {
        const int n = udp_recv(buf.data());
        ASSERT_GT(n, 0);
        joined.insert(joined.end(), buf.begin(), buf.begin() + n);
    }
    EXPECT_EQ(joined, message);
    peer.send_to(port, chunk(0, 0, {}));  // the exit packet
    EXPECT_EQ(udp_recv(buf.data()), 0);
    EXPECT_TRUE(udp_recv_exit_flag());
    // The receiver thread ends in its own time after the exit packet, so the test polls for it.
    EXPECT_TRUE(wait_until([] { return !udp_recv_thread_running(); }));
    udp_send_close();
}

TEST_F(ReceiverFixture, RepeatIsCountedAndASkipStopsTheReceiver) {
    Bytes buf(1000);
    peer.send_to(port, chunk(1, 1, Bytes(10, 1)));
    peer.send_to(port, chunk(1, 1, Bytes(10, 1)));
    // The repeated packet is still handed to the reader, which is why 10 bytes arrive twice; it
    // just raises the error count by one.
    EXPECT_EQ(udp_recv(buf.data()), 10);
    EXPECT_EQ(udp_recv(buf.data()), 10);
    EXPECT_EQ(udp_recv_error_count(), 1u);
    peer.send_to(port, chunk(1, 3, Bytes(10, 3)));  // packet 2 lost
    // After packet 1 the receiver expects 2, so 3 counts as an error and ends the thread.
    EXPECT_TRUE(wait_until([] { return !udp_recv_thread_running(); }));
    EXPECT_EQ(udp_recv_error_count(), 2u);
    // Nothing waits and the receiver has ended: udp_recv does not block.
    EXPECT_EQ(udp_recv(buf.data()), 0);
}

TEST_F(ReceiverFixture, ForgedLengthsAndForeignDatagramsAreDropped) {
    Bytes buf(1000);
    peer.send_to(port, chunk(1, 1, Bytes(10, 7), 1032));  // claims more than it has
    peer.send_to(port, chunk(1, 1, Bytes(10, 7), 20));    // claims less than a header
    peer.send_to(port, Bytes(40, 0x55));                  // not a link packet
    peer.send_to(port, Bytes(5, 0x12));                   // shorter than a header
    peer.send_to(port, chunk(1, 1, Bytes(10, 9)));
    // The good packet has the same numbers as the forged ones and is still accepted, so a dropped
    // datagram does not move the sequence on. Its payload of 9 instead of 7 shows which one came
    // through.
    EXPECT_EQ(udp_recv(buf.data()), 10);
    EXPECT_EQ(buf[0], 9);
    EXPECT_EQ(udp_recv_poll(buf.data()), 0);
    // Four datagrams were dropped, yet the count is 2: not every drop is an error.
    EXPECT_EQ(udp_recv_error_count(), 2u);
    EXPECT_TRUE(udp_recv_thread_running());
}

TEST(UdpChunkReceive, FailedBindAnswersOne) {
    Peer holder;
    const int port = holder.bind_free();
    // The port is taken on the loopback; binding every interface on it fails.
    EXPECT_EQ(udp_recv_init(port), 1);
    EXPECT_EQ(udp_recv_close(), 1);
}

namespace {
struct ServerLog {
    std::mutex mutex;
    std::vector<Bytes> datagrams;
    // A static member fits the server's plain function pointer and finds its log again through the
    // user field. The lock is needed because datagrams can arrive while the test reads the list.
    // The bytes are copied into the log's own vector, and a length of 0 adds an empty entry.
    static void on_datagram(udp_server* s, const uint8_t* data, int length, const sockaddr_in&) {
        auto* log = static_cast<ServerLog*>(s->user);
        std::lock_guard<std::mutex> lock(log->mutex);
        log->datagrams.emplace_back(data, data + length);
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return datagrams.size();
    }
};
}  // namespace

TEST(UdpServer, DeliversWholeDatagramsAndSurvivesAnEmptyOne) {
    udp_server server;
    udp_server_init(&server, -1);
    ServerLog log;
    // Callback and user pointer are set after init and before start, so they are in place for the
    // first datagram.
    server.callback = ServerLog::on_datagram;
    server.user = &log;
    const int port = testing_support::free_udp_port();
    // Success is 1 here and a failed bind is -1, unlike udp_recv_init, where 0 is success and 1 is
    // failure.
    ASSERT_EQ(udp_server_start(&server, port), 1);
    Peer peer;
    const int peer_port = peer.bind_free();
    // The first size fills the server's 10240 byte receive exactly; the second is 1760 bytes over
    // it, and that tail is lost.
    Bytes big(10240), bigger(12000, 0x77);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 5);
    peer.send_to(port, {});
    peer.send_to(port, big);
    peer.send_to(port, bigger);
    ASSERT_TRUE(wait_until([&] { return log.count() == 3; }));
    EXPECT_TRUE(server.running);
    {
        // The lock covers just these checks and is released before the server is used again.
        std::lock_guard<std::mutex> lock(log.mutex);
        EXPECT_TRUE(log.datagrams[0].empty());
        EXPECT_EQ(log.datagrams[1], big);
        EXPECT_EQ(log.datagrams[2].size(), 10240u);  // cut by the receive
    }
    // The server keeps the sender's address in peer, which is what lets the reply below find its
    // way back.
    EXPECT_EQ(ntohs(server.peer.sin_port), peer_port);
    // Answer the sender from the server's socket.
    const Bytes reply = {1, 2, 3};
    EXPECT_EQ(udp_server_send_to(server.socket, reply.data(), 3, server.peer), 3);
    EXPECT_EQ(peer.receive(), reply);
    EXPECT_EQ(udp_server_send_to(-1, reply.data(), 3, server.peer), -1);
    udp_server_stop(&server);
    EXPECT_FALSE(server.running);
    // A second stop is allowed and leaves the socket field at -1.
    udp_server_stop(&server);
    EXPECT_EQ(server.socket, -1);
}

TEST(UdpServer, BindFailureIsReported) {
    Peer holder;
    const int port = holder.bind_free();
    udp_server server;
    udp_server_init(&server, -1);
    EXPECT_EQ(udp_server_start(&server, port), -1);
    // Stopping is also allowed after a start that failed.
    udp_server_stop(&server);
}
