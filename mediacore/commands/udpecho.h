// The command port: UDP 10000 on the loopback, and its receive thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens the port and starts the receive thread; the socket stays open for the program's life and
// the answers leave through it. 0, or -1 when the port could not be opened.
int udpecho_init();

// The receive thread's body: every datagram goes to its sender's channel.
void server_fun(int fd);

// Not used by the engine's commands: a stand-alone check that binds a second socket to the command
// port and waits for one datagram (0, or 1 on failure), and a feeder of bytes into the channel of
// the last datagram's sender.
int udp_socket_test();
void udp_feed_last_sender(const uint8_t* data, size_t length);
