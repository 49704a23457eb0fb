// The remote commands that take a payload after their frame: the board firmware blocks (0x9A), the
// JSON commands (E0, E1) and the serial number (F0); and the serial number read (F1).
//
// A payload is never waited for on the main loop. The frame only arms its channel's payload
// record; remote_cmd_poll hands the channel's next bytes to it on this and later passes, and the
// command finishes once the payload is complete or its time is up (2 s for JSON and serial
// payloads, 3 s for firmware blocks, counted from the frame). Other channels, the links and the
// heartbeat go on meanwhile. The answer goes to the request's own source.
//
// Bytes of a refused payload (announced longer than 4096 bytes, or cut short) are discarded up to
// the announced length and never parsed as frames: the discarding ends when that length has
// come, or when the channel stays silent for the payload's time once more.
#pragma once

#include <cstddef>
#include <cstdint>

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
// Hands the channel's next byte to its payload; may finish the command.
void remote_payload_byte(int index, uint8_t byte);
// The channel's ring is empty: finishes a payload whose time is up.
void remote_payload_idle(int index);
// The channel changed hands: a payload in progress is answered with the error answer and the
// channel's discarding ends (the new source's bytes are its own).
void remote_payload_abandon(int index);

// How a command uses its finished payload: true when it was taken, false when it refused it (its
// missing bytes are then discarded as they come).
using CommandFinish = bool (*)(const uint8_t* bytes, size_t got);

// A channel's payload that has not come in full yet, with the request's source and command. It
// moves with its source when the channel goes to another source (the main loop parks it).
struct RemotePayload {
    FramePayload payload;
    CommandSource source;
    CommandFinish finish = nullptr;
};
RemotePayload& remote_payload_state(int index);
// A parked payload whose source did not come back in time, or that gives way to another: a request
// still waiting for its payload is answered with the error answer, a discard ends.
void remote_payload_refuse(RemotePayload& parked);
// A parked payload whose time is up: a request still waiting for it is refused and the missing
// bytes are dropped as they come; a discard ends. True when nothing is left to wait for.
bool remote_payload_expire(RemotePayload& parked);

// Tests: the upload's total length and last block back to 0, and no payload waiting.
void remote_firmware_upload_reset();
