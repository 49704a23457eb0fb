// UDP chunk link: a one-way transfer of messages over UDP. The sender cuts each message into
// numbered packets of at most 1000 payload bytes behind a 32-byte header (host byte order); the
// receiver checks magic and serial numbers, files packets in a 1000-slot ring and hands their
// payloads out in order (packets, not messages: the caller joins them).
//
// One sender and one receiver per process (global state). The receive thread is the only writer
// of the ring and the caller of udp_recv / udp_recv_poll the only reader. A lost packet or message
// stops the receive thread (the link has no resend); so does the exit packet. udp_recv_close
// stops the thread and closes the socket.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kUdpChunkMagic = 0x12345678;
constexpr int kUdpChunkHeader = 32;
constexpr int kUdpChunkPayload = 1000;
constexpr int kUdpChunkPacket = kUdpChunkHeader + kUdpChunkPayload;
constexpr int kUdpChunkSlots = 1000;

struct UdpChunkHeader {
    uint32_t magic;
    uint32_t zero;
    uint64_t total_bytes;  // payload bytes this sender has sent, this packet included
    uint32_t message_sn;   // from 1
    uint32_t message_length;
    uint16_t packet_sn;      // from 1 within the message
    uint16_t packet_length;  // 32 + payload
    uint32_t offset;         // of this payload within the message
};
static_assert(sizeof(UdpChunkHeader) == kUdpChunkHeader, "chunk header is 32 bytes");

// Sender.
int udp_send_init(const char* ip, int port);    // 0, or 1 without a socket
int udp_send(const uint8_t* data, int length);  // payload bytes sent
int udp_send_close();                           // 0, or 1 when not open

// Receiver. 0 when the socket is bound and the thread runs; 1 when the socket cannot be made or
// bound; -1 when the thread cannot be started.
int udp_recv_init(int port);
void udp_recv_thread();
// Receives one datagram and files it: 0, or -1 on a sequence error (which ends the thread).
int udp_recv_store();
// Files one datagram's bytes as udp_recv_store does after its receive (also for fuzzing): 0 or -1.
int udp_recv_file(const uint8_t* datagram, size_t length);
int udp_check_pkt_sn(uint32_t packet_sn, uint32_t* last);
// Blocks until a packet with payload waits and copies it (up to 1000 bytes); 0 once the exit
// packet came or the receive thread ended and nothing waits.
int udp_recv(uint8_t* dst);
// The next packet's payload length (copied to dst), or 0 when none waits.
int udp_recv_poll(uint8_t* dst);
int udp_recv_close();  // 0, or 1 when not open

// Run flag, cleared by the SIGINT handler (nothing installs it).
void sig_handler(int signal);
void udp_chunk_set_run_flag(int value);

// State for tests and tools.
uint32_t udp_recv_error_count();
bool udp_recv_exit_flag();
bool udp_recv_thread_running();
uint64_t udp_recv_total_bytes();
// Forgets every filed packet and all sequence state (receiver stopped).
void udp_recv_reset();

// Console printers for debugging.
void udp_print_packet(const uint8_t* packet, size_t length);
void udp_print_report();
void udp_print_field_addresses();
