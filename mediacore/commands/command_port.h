// The command port: UDP 10000 on the loopback, and its receive thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The port's documented number (PEMO_PORT_10000 moves it).
constexpr int kCommandPort = 10000;

// What opening the port gave.
enum class CommandPortOpen {
    Ok,      // bound, the receive thread runs
    Taken,   // another program has the port: this engine cannot be commanded
    Failed,  // no socket or no receive thread
};

// Binds the port and keeps it for command_port_open, without its receive thread: the engine takes
// the port before it makes anything below the device root, so that a taken port refuses the start
// with the root as it was. Prints nothing. Ok when it is already taken by this process.
CommandPortOpen command_port_take();

// Opens the port (or starts the one command_port_take bound) and starts the receive thread; the
// socket stays open for the program's life and the answers leave through it.
CommandPortOpen command_port_open();

// The receive thread's body: every datagram goes to its sender's channel.
void command_port_receive(int fd);

// Not used by the engine's commands: a feeder of bytes into the channel of the last datagram's
// sender.
void udp_feed_last_sender(const uint8_t* data, size_t length);

// Not used by the engine: a stand-alone check of the command port's address. It binds a socket of
// its own to the command port's setting (`host::port(10000)`; with the engine running there the
// bind fails, the live port is never touched), waits for one datagram of at most 1024 bytes and
// prints it. 0 when one came, 1 when the socket, the bind or the receive failed.
int udp_socket_test();
