// UDP server: a socket bound to a port on every interface and a receive thread that passes every
// datagram (up to 10240 bytes) with its sender's address to a callback, on that thread.
//
// The owner keeps the record: udp_server_stop ends the thread (socket shut down, thread joined)
// and may be called any number of times; the record is the owner's to free afterwards. An empty
// datagram is delivered like any other and does not stop the server.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <thread>

constexpr int kUdpServerBuffer = 10240;

struct udp_server;
using udp_server_callback = void (*)(udp_server* server, const uint8_t* data, int length,
                                     const sockaddr_in& sender);

struct udp_server {
    uint32_t first_word = 0;
    std::atomic<uint8_t> running{0};
    std::thread thread;
    udp_server_callback callback = nullptr;
    void* user = nullptr;  // for the callback
    int socket = -1;
    sockaddr_in peer{};  // sender of the last datagram
};

// Clears the record (not a running one) and sets its socket field.
void udp_server_init(udp_server* server, int socket_value);
// 1 once the receive thread runs; -1 when the socket cannot be made or bound, or the thread
// cannot be started.
int udp_server_start(udp_server* server, int port);
void udp_server_stop(udp_server* server);
// The sendto result, or -1 for socket -1.
int udp_server_send_to(int socket, const uint8_t* data, int length, const sockaddr_in& address);
void udp_close(int socket);
