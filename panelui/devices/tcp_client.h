// Small TCP client helpers of the control program (the heartbeat uses them).
//
// tcp_connect starts a receiving thread per socket that hands every chunk it reads to the message
// callback. A socket is closed exactly once, by whichever of its owner (tcp_close) and its
// receiving thread lets go of it last, so its number can never be closed twice or reused while the
// other side still holds it.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>

using TcpMessageCallback = void (*)(int socket, const uint8_t* bytes, size_t length);
using TcpDisconnectCallback = void (*)(int socket);

// The callbacks that every receiving thread calls (either may be null).
void tcp_callbacks_set(TcpMessageCallback on_message, TcpDisconnectCallback on_disconnect);

// Connects to an IPv4 address and port and starts the socket's receiving thread. Returns the
// socket, or -1 when the address text is empty or no IPv4 address, no socket can be made, the
// connection fails, or the thread cannot be created ("create thread failed." as a system error).
int tcp_connect(const char* address, int port);

// Sends the bytes; the number sent, or a negative value on failure (-1 for socket -1). Never
// raises SIGPIPE: a connection closed by the peer only makes the send fail.
ssize_t tcp_send(int socket, const void* bytes, size_t length);

// Lets go of the socket (no-op for -1); it is closed now or when its receiving thread ends.
void tcp_close(int socket);

// The peer's IPv4 address as dotted text into `text` (at least 16 bytes): 0, or -1 on failure.
int tcp_peer_ip_get(int socket, char* text);

// True while the receiving thread of a socket that tcp_connect returned is still running.
bool tcp_receiver_running(int socket);

// How many receiving threads are still running; once 0, none of them prints any more.
int tcp_receivers_running();
