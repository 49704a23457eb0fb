// Serial ports of the two boards: the keypad, LED and fader board (port 0) and the audio-effect
// board (port 1). Raw mode, one thread per opened port that sleeps until its line has bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kSerialPortCount = 3;

// Device of each port: "/dev/ttyUL1", "/dev/ttyPS1", "/dev/ttyPS0" (port 2 is never opened by the
// program). Paths are resolved below the device root.
const char* serial_port_device(int port);
// The descriptor of an opened port, -1 when closed or failed.
int serial_port_fd(int port);

// Opens a device read-write without becoming its controlling terminal; -1 on failure.
int serial_open(const char* path);
// Raw mode with the given line settings; 0, or -1 (with a message) for a value it cannot set.
int serial_set(int fd, int baud, int data_bits, char parity, int stop_bits);

// Nothing in the program calls these. Read or write up to n bytes on a descriptor: the count, or
// -1 on an error; n = 0 prints "Read byte number error !" ("Write byte number error !") and
// answers 0. Close a descriptor: 0, or -1.
long serial_read(int fd, uint8_t* buffer, size_t n);
long serial_write(int fd, const uint8_t* bytes, size_t n);
int serial_close(int fd);

// Opens port 0-2 at 115200 8N1 and starts its receive thread.
void UARTInit(int port);
// Writes bytes to a port; a short write is reported.
void UARTSendBuffer(int port, const uint8_t* bytes, size_t length);

// Tests: stops the receive threads and closes the ports.
void serial_ports_shutdown();
