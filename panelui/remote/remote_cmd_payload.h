// The remote commands that take a payload after their frame: the board firmware blocks (0x9A), the
// JSON commands (E0, E1) and the serial number (F0); and the serial number read (F1).
//
// A payload is never waited for on the main loop. The frame only arms its channel's payload
// record; remote_cmd_poll hands the channel's next bytes to it on this and later passes, and the
// command finishes once the payload is complete or its time is up (2 s for JSON and serial
// payloads, 3 s for firmware blocks, counted from the frame). Other channels, the links and the
// heartbeat go on meanwhile. The answer goes to the request's own source.
//
// A payload refused at once (announced longer than 4096 bytes) is answered with the error answer
// at once; what came of it in the frame's own unit was dropped on arrival (common/input_unit.h),
// and the source's next unit is read as new input. A payload cut short is answered with the error
// answer once its time is up, and the source's next bytes are read afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/frame_payload.h"
#include "panelui/remote/command_channel.h"

// Largest payload kept; longer announced payloads are discarded and refused.
constexpr size_t kRemotePayloadSize = 4096;
constexpr size_t kFirmwareBlockSize = 1024;
constexpr int kJsonPayloadTries = 1000;
constexpr int kFirmwareBlockTries = 1500;
// The time a payload may take: about 2 ms per try.
constexpr uint32_t payload_time_limit_ms(int tries) {
    return 2u * static_cast<uint32_t>(tries + 1);
}

// A frame whose announced payload is refused at once: an E0, E1 or F0 payload longer than
// kRemotePayloadSize. Any thread.
bool payload_refused_at_once(const LinkFrame& frame);
// The payload bytes that follow a frame whose payload is not refused: the announced length of
// E0, E1 and F0, a firmware block and its sum byte for 0x9A A0/A2, else 0. Any thread.
uint32_t remote_payload_length(const LinkFrame& frame);
// What the story says of such a refusal ("cloud command E1 refused: ..."). Any thread.
std::string payload_refusal_text(uint32_t source_type, uint8_t cmd);

// 0x9A: every sub-command of the board-firmware command.
void remote_board_firmware_cmd();
// E0 and E1.
void process_zel_json_msg();
// F0 (serial number write) and F1/0x44 (serial number read).
void remote_serial_write();
void remote_serial_read();

// Main thread, called by remote_cmd_poll for channel `index`:
// true while the channel's bytes belong to a payload (collected or discarded).
bool remote_payload_waiting(int index);
// Hands the channel's next byte to its payload (may finish the command): false when the byte is
// not the payload's (none waits, or its time was up) and is to be parsed.
bool remote_payload_byte(int index, uint8_t byte);
// The channel's ring is empty: finishes a payload whose time is up.
void remote_payload_idle(int index);

// How a command uses its finished payload (complete, or its time up): it answers for itself.
using CommandFinish = void (*)(const uint8_t* bytes, size_t got);

// A channel's payload that has not come in full yet, with the request's source and command. It
// moves with its source when the channel goes to another source (the main loop parks it).
struct RemotePayload {
    FramePayload payload;
    CommandSource source;
    CommandFinish finish = nullptr;
};
RemotePayload& remote_payload_state(int index);
// A parked payload whose source did not come back in time, or that gives way to another: a request
// still waiting for its payload is answered with the error answer (true), a discard ends.
bool remote_payload_refuse(RemotePayload& parked);
// True when the parked payload's time is up.
bool remote_payload_due(const RemotePayload& parked);

// Tests: the upload's total length and last block back to 0, and no payload waiting.
void remote_firmware_upload_reset();
