// The ICMP echo client with a real raw socket: the loopback answers; in a network namespace of the
// test's own (loopback down, or echo answers switched off and replies forged by a responder) a
// ping goes unanswered and a reply of another host or sequence is ignored.
#include "panelui/network/icmp_ping.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/testing/sandbox.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNoNamespace = -1000;

struct ChildResult {
    int value = kNoNamespace;
    long elapsed_ms = 0;
};

// Runs `body` in a child process inside a new network namespace; its answer and how long it took.
ChildResult in_own_network(const std::function<int()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ChildResult r;
        // Only a namespace of our own is touched; without one nothing is done.
        if (unshare(CLONE_NEWNET) == 0) {
            const auto start = Clock::now();
            r.value = body();
            r.elapsed_ms = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                    .count());
        }
        (void)!write(fds[1], &r, sizeof r);
        _exit(0);
    }
    close(fds[1]);
    ChildResult r;
    if (pid < 0 || read(fds[0], &r, sizeof r) != sizeof r) r = ChildResult{};
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return r;
}

bool loopback_up() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq req{};
    std::snprintf(req.ifr_name, sizeof req.ifr_name, "lo");
    bool ok = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
    req.ifr_flags |= IFF_UP;
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &req) == 0;
    close(fd);
    return ok;
}

bool echo_answers_off() {
    FILE* f = std::fopen("/proc/sys/net/ipv4/icmp_echo_ignore_all", "w");
    if (!f) return false;
    const bool ok = std::fputs("1", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// Waits for the echo request on the loopback, then sends the listed replies to it: from which
// source address and whether with the request's sequence.
struct Forged {
    const char* from;
    bool same_sequence;
};

void respond(int watch, const std::vector<Forged>& replies) {
    uint8_t datagram[128];
    for (;;) {
        ssize_t n = recv(watch, datagram, sizeof datagram, 0);
        if (n <= 0) return;
        const size_t ip = (datagram[0] & 15) * 4u;
        if (static_cast<size_t>(n) >= ip + 8 && datagram[ip] == ICMP_ECHO) break;
    }
    const size_t ip = (datagram[0] & 15) * 4u;
    for (const Forged& f : replies) {
        uint8_t reply[64] = {};
        std::memcpy(reply, datagram + ip, 8);
        reply[0] = ICMP_ECHOREPLY;
        if (!f.same_sequence) reply[7] ^= 0x55;
        reply[2] = reply[3] = 0;
        const uint16_t sum = icmp_checksum(reply, sizeof reply);
        std::memcpy(reply + 2, &sum, 2);
        int out = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, f.from, &source.sin_addr);
        bind(out, reinterpret_cast<sockaddr*>(&source), sizeof source);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(out, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        close(out);
    }
    close(watch);
}

TEST(IcmpPing, LoopbackAnswersInAtLeastOneMillisecond) {
    testing_support::SandboxRoot root;
    // Replies within the same millisecond are the rule here; each still counts as a reply.
    for (int i = 0; i < 5; ++i)
        EXPECT_GE(icmp_ping("127.0.0.1"), 1);
    EXPECT_GE(icmp_ping("localhost"), 1);
    EXPECT_GE(ping_get_rtt(), 1);
}

TEST(IcmpPing, OffTheDeviceNothingLeavesTheMachine) {
    testing_support::SandboxRoot root;
    const auto start = Clock::now();
    EXPECT_EQ(icmp_ping("192.0.2.1"), -1);
    EXPECT_EQ(icmp_ping("example.invalid"), -1);
    EXPECT_EQ(icmp_ping(nullptr), -1);
    // A ping that left would wait a second for its reply.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900));
}

TEST(IcmpPing, UnansweredPingFailsAfterAboutOneSecond) {
    const ChildResult r = in_own_network([] { return icmp_ping("127.0.0.1"); });
    if (r.value == kNoNamespace) GTEST_SKIP() << "no network namespace for this test";
    EXPECT_EQ(r.value, -1);
    EXPECT_GE(r.elapsed_ms, 900);
    EXPECT_LE(r.elapsed_ms, 5000);
}

TEST(IcmpPing, RepliesOfOtherHostsOrSequencesAreIgnored) {
    struct Case {
        const char* name;
        std::vector<Forged> replies;
        bool answered;
    };
    const Case cases[] = {
        {"another host with our identifier and sequence", {{"127.0.0.2", true}}, false},
        {"the target with another sequence", {{"127.0.0.1", false}}, false},
        {"a foreign reply first, then the target's",
         {{"127.0.0.2", true}, {"127.0.0.1", false}, {"127.0.0.1", true}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult r = in_own_network([&] {
            if (!loopback_up() || !echo_answers_off()) return kNoNamespace;
            // The responder listens before the echo goes out.
            int watch = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
            timeval wait{3, 0};
            setsockopt(watch, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            std::thread responder(respond, watch, c.replies);
            const int rtt = icmp_ping("127.0.0.1");
            responder.join();
            return rtt;
        });
        if (r.value == kNoNamespace) GTEST_SKIP() << "no network namespace for this test";
        if (c.answered) {
            EXPECT_GE(r.value, 1);
        } else {
            EXPECT_EQ(r.value, -1);
        }
    }
}

TEST(IcmpPing, ChecksumOfRfc1071) {
    const uint8_t bytes[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    // Words as stored: 0x0100 + 0x03F2 + 0xF5F4 + 0xF7F6 = 0x1F2DC, folded 0xF2DD, inverted.
    EXPECT_EQ(icmp_checksum(bytes, sizeof bytes), 0x0D22);
    const uint8_t odd[] = {0xFF};
    EXPECT_EQ(icmp_checksum(odd, 1), static_cast<uint16_t>(~0x00FFu));
}

// One echo on a socket the caller gives: a UDP pair on loopback carries the 64 bytes as they are.
TEST(IcmpEcho, SendOnAGivenSocket) {
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(receiver, 0);
    ASSERT_GE(sender, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    socklen_t length = sizeof to;
    ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&to), &length), 0);

    timeval before{};
    gettimeofday(&before, nullptr);
    EXPECT_EQ(icmp_echo_send(sender, to, 7), static_cast<ssize_t>(kPingPacketSize));
    uint8_t packet[128] = {};
    ASSERT_EQ(recv(receiver, packet, sizeof packet, 0), static_cast<ssize_t>(kPingPacketSize));
    icmphdr header{};
    std::memcpy(&header, packet, sizeof header);
    EXPECT_EQ(header.type, ICMP_ECHO);
    EXPECT_EQ(header.code, 0);
    EXPECT_EQ(header.un.echo.id, static_cast<uint16_t>(getpid() & 0xFFFF));
    EXPECT_EQ(header.un.echo.sequence, 7);
    EXPECT_EQ(icmp_checksum(packet, kPingPacketSize), 0) << "a packet with its checksum sums to 0";
    int64_t stamp[2] = {};
    std::memcpy(stamp, packet + 8, sizeof stamp);
    const timeval sent{static_cast<time_t>(stamp[0]), static_cast<suseconds_t>(stamp[1])};
    EXPECT_GE(icmp_time_diff_ms(sent, before), 0) << "the send time is carried";
    EXPECT_LT(icmp_time_diff_ms(sent, before), 60000);
    for (size_t i = 24; i < kPingPacketSize; ++i)
        EXPECT_EQ(packet[i], 0) << i;
    close(sender);
    close(receiver);

    testing::internal::CaptureStderr();
    EXPECT_EQ(icmp_echo_send(-1, to, 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("sendto: ", 0), 0u);
}

TEST(IcmpEcho, TimeDifferenceInMilliseconds) {
    const struct {
        timeval later, earlier;
        long ms;
    } cases[] = {
        {{10, 500000}, {9, 0}, 1500},
        {{5, 0}, {4, 999999}, 0},  // one microsecond
        {{5, 1000}, {4, 999999}, 1},
        {{3, 0}, {3, 999}, 0},  // below a millisecond back: truncated to 0
        {{2, 0}, {3, 500000}, -1500},
        {{100000, 0}, {0, 0}, 100000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(icmp_time_diff_ms(c.later, c.earlier), c.ms)
            << c.later.tv_sec << "." << c.later.tv_usec << " - " << c.earlier.tv_sec << "."
            << c.earlier.tv_usec;
}

}  // namespace
