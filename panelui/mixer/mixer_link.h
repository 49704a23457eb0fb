// The shared-memory link to the mixer peer.
//
// Two System V segments, each one ByteRing: the incoming one (key id 65) is written by the peer
// and read here, the outgoing one (key id 66) the other way round. The keys come from ftok on a
// folder that is a setting ("/tmp" on the device, resolved below the device root), so parallel
// tests can have segments of their own. Frames are LinkFrames with address 0.
//
// One non-recursive mutex covers every send, request and parse; the answer handler runs inside
// it and therefore never calls an operation of this file. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/link_port.h"

constexpr int kMixerKeyIdIncoming = 65;
constexpr int kMixerKeyIdOutgoing = 66;
constexpr size_t kMixerSegmentSize = 4112;
constexpr const char* kMixerKeyPathDefault = "/tmp";
constexpr uint32_t kMixerStatusPeriodMs = 3000;

// The folder whose ftok keys name the segments (a device path; empty restores "/tmp").
void mixer_link_key_path_set(const std::string& path);
// The folder as ftok sees it (resolved below the device root).
std::string mixer_link_key_path();

// Attaches (making when missing or left over, 0666) the incoming and then the outgoing segment,
// prints each ring header, empties both rings and sets up the port. False after printing the
// failed step (a segment made for it is removed again).
bool mixer_link_attach();
// Tests: detaches both segments (they stay in the system) and forgets the port.
void mixer_link_detach();
// Removes the segments this process made (attached ones go once the last process detaches).
// Whatever ends the program calls it: nothing else would ever remove them. Only system calls, so
// a signal handler may call it too.
void mixer_link_remove_made();

bool mixer_link_attached();

// Parses the incoming ring; every complete frame goes to a53_link_handler.
void link_poll_a53();
// While up: a flow-controlled send (false after 3000 ms without progress); while down a plain send.
bool link_send_a53(uint8_t cmd, uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3);
// Frame plus payload; the buffer's last byte becomes the sum of the others. `length` counts the
// sum byte and equals d2 + 256 x d3. Answers whether the link is up after the flow wait.
bool link_send_payload_a53(uint8_t cmd, uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3,
                           uint8_t* buffer, size_t length);
// Sends and waits for the answer (3000 ms while up, 200 ms while down): the answer's
// d0 | d1 << 8 | d2 << 16 | d3 << 24, or 0.
uint32_t link_request_a53(uint8_t cmd, uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3);
// The same, telling an answer from a time-out (false: nothing came, `answer` 0).
bool link_request_answered_a53(uint8_t cmd, uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3,
                               uint32_t& answer);
// Link state (1 after any frame received, 0 after a time-out).
bool mixer_link_up();
// Sends the board-version request 16/137 without waiting, so an answer brings the link up; only
// when the peer has taken every byte sent before, so a missing peer's ring does not fill with
// probes. True when it was sent.
bool mixer_link_probe();

// Lower-level steps for firmware tools (mixer_firmware_link.h); each under the link mutex.
// Bytes without a frame: the buffer's last byte becomes the sum of the others, then a 300 ms flow
// wait; true while the link is up afterwards (false without sending for an empty buffer).
bool link_send_raw_a53(uint8_t* buffer, size_t length);
// Waits until the last frame sent is acknowledged; false after the time-out (the link goes down).
bool link_wait_ack_a53(uint32_t timeout_ms);
// Raw bytes from the incoming ring (a payload after a frame) within the time-out; the number read.
size_t link_read_bytes_a53(uint8_t* buffer, size_t count, uint32_t timeout_ms);
// The four data bytes of the last frame received while every frame sent is acknowledged, else
// 0xFFFFFFFF.
uint32_t link_last_answer_a53();

// 241/10 for input groups 0 and 1, without waiting; notes the time.
void mixer_status_query();
uint32_t mixer_status_query_time();
// Main loop: the status query when 3000 ms have passed since the last one (the first call always).
void mixer_status_query_due();
// Whether mixer_status_query_due would query now.
bool mixer_status_query_is_due();

// Request 16/137; keeps the answer's d1 as the board version when it is 0 or 1 (1 at start). A
// request that times out keeps the version too; main_board_version_get asks again.
void main_CheckBoadVersion();
// The same request again; answers the kept version.
uint8_t main_board_version_get();

// Tests: the port itself (state, serial numbers).
LinkPort& mixer_link_port();
