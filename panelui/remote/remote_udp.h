// The remote-control UDP ports 1000 and 2000.
//
// Each port has a receive thread that only appends datagrams to the channel of their sender
// (IsrReceiveBuffer); a datagram longer than kRemoteDatagramMax is refused whole (IsrReceiveCut).
// Answers are cut into datagrams of at most 1152 bytes and go to the source that the channel
// stores, on either port.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kRemotePort1000 = 1000;
constexpr int kRemotePort2000 = 2000;
constexpr size_t kRemoteDatagramMax = 4047;  // largest datagram taken in one receive
constexpr size_t kRemoteSendChunk = 1152;    // largest datagram sent

// How opening a remote port ended. The control program exits with the value when port 1000
// cannot be opened, which also ends a second instance of the program at once.
enum class PortOpen : int { Ok = 0, NoSocket = 1, NotBound = 2 };

// Binds port 1000 and keeps it, without its receive thread (udp1000_server_start adds it): the
// start-up takes the port before it makes anything, so that a taken port refuses the start with
// the device root as it was. A failed bind prints nothing; its errno is left in `bind_error` for
// udp1000_bind_refusal_print. A port already taken by this process is Ok.
[[nodiscard]] PortOpen udp1000_port_take(int* bind_error = nullptr);
// "bind: <reason>" and "remote port N (UDP, PEMO_PORT_1000) cannot be bound: <reason>".
void udp1000_bind_refusal_print(int bind_error);
// Opens port 1000 (or takes the one udp1000_port_take bound) and starts its receive thread; on
// failure prints why ("socket" or "bind").
[[nodiscard]] PortOpen udp1000_server_start();
// Opens port 2000 and starts its receive thread; on failure prints why and returns false.
bool udp2000_server_start();

// Answers to a UDP source: address in bits 0-31 of the key (network order), port in bits 32-47.
void udp1000_send(uint64_t key, const uint8_t* bytes, size_t length);
void udp2000_send(uint64_t key, const uint8_t* bytes, size_t length);

// The last sender seen on each port (the key form), 0 before any datagram.
uint64_t udp1000_last_sender();
uint64_t udp2000_last_sender();
