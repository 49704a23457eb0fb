/*
 * Sends one ICMP echo through a raw socket and waits for the matching reply until a fixed
 * deadline. The host is first resolved to an IPv4 address and, off the device, held to loopback;
 * then the request goes out and incoming datagrams are filtered by type, identifier, sequence and
 * sender. Each ping has its own socket and buffers, so concurrent calls share only two atomics:
 * the sequence counter and the last result. A ping that gets as far as waiting replaces that
 * result, with -1 on a time-out, while one that fails earlier leaves it alone.
 */
#include "panelui/network/icmp_ping.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/host_paths.h"

namespace {

std::atomic<int> g_last_rtt{-1};
std::atomic<uint16_t> g_sequence{0};

using Clock = std::chrono::steady_clock;

// The eight bytes at the start of an ICMP echo, copied to and from packets as they lie in memory.
// The identifier and sequence stay in host byte order: the target returns them unchanged, so they
// compare equal without conversion.
struct EchoHeader {
    uint8_t type;
    uint8_t code;
    uint16_t checksum;
    uint16_t id;
    uint16_t sequence;
};

// The time of a clock that setting the wall clock does not move.
timeval monotonic_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return timeval{ts.tv_sec, static_cast<suseconds_t>(ts.tv_nsec / 1000)};
}

bool resolve(const char* host, in_addr* out) {
    if (inet_pton(AF_INET, host, out) == 1) return true;
    // Off the device a name other than localhost is turned down before the lookup, because the
    // lookup itself could send a DNS query.
    if (!host::on_device() && std::strcmp(host, "localhost") != 0) return false;
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast of the result to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    *out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// Is this datagram (with its IP header) the reply to our echo from the target?
bool is_our_reply(const uint8_t* bytes, size_t length, const sockaddr_in& from, in_addr target,
                  uint16_t id, uint16_t sequence) {
    if (length < 20) return false;
    // The low four bits of the first byte give the IP header length in 32-bit words: 0x45 gives 5
    // * 4 = 20 bytes. Options make it longer, so the echo header is looked for after the computed
    // length and only once the datagram is known to hold it.
    const size_t ip_header = (bytes[0] & 0x0F) * 4u;
    if (ip_header < 20 || length < ip_header + sizeof(EchoHeader)) return false;
    EchoHeader h;
    std::memcpy(&h, bytes + ip_header, sizeof h);
    return h.type == ICMP_ECHOREPLY && h.id == id && h.sequence == sequence &&
           from.sin_addr.s_addr == target.s_addr;
}

}  // namespace

uint16_t icmp_checksum(const uint8_t* bytes, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) {
        uint16_t word;
        // Copying the word avoids a misaligned read. Words are summed in the machine's own byte
        // order, which works because the result is stored back in that same order.
        std::memcpy(&word, bytes + i, 2);
        sum += word;
    }
    if (length & 1) sum += bytes[length - 1];
    // One fold can carry again, hence the loop: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

ssize_t icmp_echo_send(int fd, const sockaddr_in& to, uint16_t sequence) {
    const uint16_t id = static_cast<uint16_t>(getpid() & 0xFFFF);
    uint8_t packet[kPingPacketSize] = {};
    EchoHeader header{ICMP_ECHO, 0, 0, id, sequence};
    std::memcpy(packet, &header, sizeof header);
    timeval sent_at{};
    gettimeofday(&sent_at, nullptr);
    const int64_t stamp[2] = {sent_at.tv_sec, sent_at.tv_usec};
    std::memcpy(packet + sizeof header, stamp, sizeof stamp);
    // The sum is taken over the whole packet while its checksum field is still zero; the header is
    // then copied in a second time to carry the result.
    header.checksum = icmp_checksum(packet, sizeof packet);
    std::memcpy(packet, &header, sizeof header);
    const ssize_t sent =
        sendto(fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0) std::perror("sendto");
    return sent;
}

long icmp_time_diff_ms(const timeval& later, const timeval& earlier) {
    // The sum is done in 64 bits so that the seconds cannot overflow a 32-bit long. The
    // microsecond part may be negative: from 1.999600 s to 2.000100 s is 1000000 - 999500 = 500
    // us, which gives 0 ms.
    const long long us = (static_cast<long long>(later.tv_sec) - earlier.tv_sec) * 1000000LL +
                         (static_cast<long long>(later.tv_usec) - earlier.tv_usec);
    return static_cast<long>(us / 1000);
}

int icmp_ping(const char* host) {
    if (!host) return -1;
    const protoent* proto = getprotobyname("icmp");
    // A system without a protocols database still gets the standard ICMP number.
    const int protocol = proto ? proto->p_proto : IPPROTO_ICMP;
    in_addr target{};
    if (!resolve(host, &target)) {
        std::printf("gethostbyname()\n");
        return -1;
    }
    if (!host::on_device() && (ntohl(target.s_addr) >> 24) != 127) {
        std::printf("ping %s: not on this machine, not sent\n", host);
        return -1;
    }
    // Raw sockets need root or the matching capability on Linux; without it the ping ends here
    // with -1.
    int fd = socket(AF_INET, SOCK_RAW, protocol);
    if (fd < 0) {
        std::perror("socket");
        return -1;
    }

    const uint16_t id = static_cast<uint16_t>(getpid() & 0xFFFF);
    const uint16_t sequence = static_cast<uint16_t>(g_sequence.fetch_add(1) + 1);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    const auto start = Clock::now();
    const timeval sent_at = monotonic_now();
    icmp_echo_send(fd, to, sequence);  // a failed send is printed; the receive still runs

    // Foreign datagrams (other pings' replies, our own request on loopback) are skipped until the
    // deadline; only the target's reply with our identifier and sequence counts.
    const auto deadline = start + std::chrono::milliseconds(kPingTimeoutMs);
    int rtt = -1;
    for (;;) {
        // The time left is worked out anew each round, so a stream of foreign datagrams cannot
        // stretch the wait past the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        // Zero must not reach SO_RCVTIMEO, where it means to wait without limit.
        if (left.count() <= 0) break;
        timeval wait{static_cast<time_t>(left.count() / 1000000),
                     static_cast<suseconds_t>(left.count() % 1000000)};
        if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) < 0) {
            std::printf("setsockopt failed\n");
            break;
        }
        // Room for the longest IPv4 header, 60 bytes, plus the 64-byte echo.
        uint8_t reply[128];
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        ssize_t n =
            recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // time-out or error
        }
        if (!is_our_reply(reply, static_cast<size_t>(n), from, target, id, sequence)) continue;
        const long took = icmp_time_diff_ms(monotonic_now(), sent_at);
        // A reply within the same millisecond is still a reply.
        rtt = took < 1 ? 1 : static_cast<int>(took);
        break;
    }
    close(fd);
    g_last_rtt.store(rtt);
    return rtt;
}

int ping_get_rtt() {
    const int rtt = g_last_rtt.load();
    std::printf("===dbg %s,%d rtt:%d ms\n", "ping_get_rtt", __LINE__, rtt);
    return rtt;
}

void ping_rtt_reset() {
    g_last_rtt.store(-1);
}
