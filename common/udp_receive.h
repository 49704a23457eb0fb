// One receive of a command port's thread: the next datagram and the key of its sender.
//
// The receive threads run at real-time priority, so an error that repeats at once would spin a
// core: after a failed receive the thread pauses 10 ms. The result tells a run of errors' first
// one from the rest, so a caller can log it once.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kUdpReceiveErrorPauseMs = 10;

struct UdpReceiver {
    int fd = -1;
    uint8_t* buffer = nullptr;
    size_t capacity = 0;   // the largest datagram taken; the rest of a longer one is lost
    bool failing = false;  // the last receive failed
    bool cut = false;      // the last datagram was longer than `capacity`: only its start came
};

enum class UdpReceive {
    Datagram,       // `length` bytes in the buffer from the sender `key` (udp_source_key); `cut`
                    // when the datagram was longer (it cannot be a request the port takes)
    Nothing,        // an empty datagram or an interrupted receive
    FirstError,     // a receive failed after one that did not (errno tells why); paused
    RepeatedError,  // failed again; paused
};

UdpReceive udp_receive(UdpReceiver& receiver, uint64_t& key, size_t& length);

// A command port's receive buffer holds a burst of many senders' requests until its thread takes
// them: the kernel's default held about 200 small datagrams, and of 600 new senders asking at once
// the rest were dropped unseen, their senders left without any answer.
constexpr int kCommandPortReceiveBytes = 1 << 20;
// Asks for that buffer; the bytes the kernel granted (it may grant less), or -1.
int udp_receive_buffer_grow(int fd, int bytes = kCommandPortReceiveBytes);
