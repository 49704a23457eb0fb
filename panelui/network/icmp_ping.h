// A small ICMP echo client: is a host there, and how far away.
//
// Called from the update monitor and the camera-control threads at the same time. Each echo
// carries this process's identifier and a sequence number of its own, and only the reply from the
// target with both is taken, so concurrent pings never read each other's replies (a raw socket
// sees every echo reply that reaches the host).
//
// Off the device (any device root other than "/") only loopback addresses are pinged, so nothing
// leaves the machine.
#pragma once

#include <netinet/in.h>
#include <sys/time.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

constexpr uint32_t kPingTimeoutMs = 1000;
constexpr size_t kPingPacketSize = 64;

// One echo to a dotted address or a host name. The round trip in whole milliseconds (at least 1
// for any reply), or -1 when no reply came within about a second or the ping could not be sent.
int icmp_ping(const char* host);

// One 64-byte echo request on the socket `fd` to `to`: this process's identifier, `sequence`, the
// send time (seconds and microseconds, 64 bits each), the checksum. The bytes sent, or -1 with
// "sendto" and the system's reason printed.
ssize_t icmp_echo_send(int fd, const sockaddr_in& to, uint16_t sequence);
// Whole milliseconds from `earlier` to `later`, truncated towards 0 (negative when `later` is the
// earlier time).
long icmp_time_diff_ms(const timeval& later, const timeval& earlier);

// The Internet checksum (RFC 1071) of `length` bytes.
uint16_t icmp_checksum(const uint8_t* bytes, size_t length);

// The last round trip that icmp_ping measured (-1 before any), and its reset.
int ping_get_rtt();
void ping_rtt_reset();
