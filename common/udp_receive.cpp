/*
 * Takes one datagram from a command port and turns the result of recvfrom into an UdpReceive
 * value, with the run of errors remembered in receiver.failing between calls. A second function
 * enlarges a socket's receive buffer and reads back what was granted.
 */
#include "common/udp_receive.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "common/source_key.h"
#include "common/time_util.h"

UdpReceive udp_receive(UdpReceiver& receiver, uint64_t& key, size_t& length) {
    sockaddr_in from{};
    socklen_t from_length = sizeof from;
    // MSG_TRUNC: the datagram's own length, so that a longer one is known as cut.
    const ssize_t n = ::recvfrom(receiver.fd, receiver.buffer, receiver.capacity, MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &from_length);
    if (n < 0) {
        // An interruption is no failure: it returns without the pause and leaves failing as it
        // was.
        if (errno == EINTR) return UdpReceive::Nothing;
        // The pause may itself change errno, so the receive's error is kept and put back for the
        // caller.
        const int error = errno;
        const bool first = !receiver.failing;
        receiver.failing = true;
        delay_ms(kUdpReceiveErrorPauseMs);
        errno = error;
        return first ? UdpReceive::FirstError : UdpReceive::RepeatedError;
    }
    receiver.failing = false;
    if (n == 0) return UdpReceive::Nothing;
    key = udp_source_key(from.sin_addr.s_addr, ntohs(from.sin_port));
    receiver.cut = static_cast<size_t>(n) > receiver.capacity;
    // With MSG_TRUNC n can exceed the buffer: 10 bytes at capacity 6 give length 6.
    length = receiver.cut ? receiver.capacity : static_cast<size_t>(n);
    return UdpReceive::Datagram;
}

int udp_receive_buffer_grow(int fd, int bytes) {
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) return -1;
    int granted = 0;
    socklen_t length = sizeof granted;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) return -1;
    return granted / 2;  // the kernel reports twice the size, its bookkeeping counted
}
