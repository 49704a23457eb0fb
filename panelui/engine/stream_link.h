// The stream-control link: framed commands to the media engine as UDP datagrams to 127.0.0.1 port
// 10000 from an unbound socket, answers read back by a receive thread into the link's ring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/link_port.h"

constexpr int kEngineCommandPort = 10000;
constexpr size_t kStreamPayloadMax = 4096;  // payload input buffer: a list of 20 NDI sources

// Opens the socket, starts the receive thread and sets up the link. False (after printing
// "socket") when no socket can be created; the link is then not set up.
[[nodiscard]] bool stream_link_init();
// Parses the engine's frames (main loop, once per pass).
void stream_link_poll();

// Sends the bytes as one datagram, or as datagrams of kEngineDatagramMax bytes when longer (no
// request is), each tried up to 6 times 10 ms apart.
void stream_link_send_bytes(const uint8_t* data, size_t length);
// One datagram as it stands, tried the same way; true when sent.
bool stream_link_send_once(const uint8_t* data, size_t length);
int stream_link_send_payload(uint8_t cmd, uint8_t code, uint8_t sub, uint8_t length_low,
                             uint8_t length_high, uint8_t* payload, size_t size);
int stream_link_send_frame(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3);
// A frame and the raw bytes after it (their trailer already set), in one datagram.
void stream_link_send_frame_bytes(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3,
                                  const uint8_t* bytes, size_t length);

void stream_control_processCmd(LinkPort& link, LinkFrame& frame);

LinkPort& stream_link();
// The payload of the last answer (without its trailer byte) and its length.
const uint8_t* stream_link_payload();
size_t stream_link_payload_count();

// Receives the NDI source list of an 0xF1 0x69 answer (status byte, count byte, then pairs of name
// and address, each followed by ';'); the NDI decoder page installs it.
using NdiSourceListSink = void (*)(const uint8_t* list, size_t count);
void stream_ndi_list_sink_set(NdiSourceListSink sink);
