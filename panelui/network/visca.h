// VISCA over UDP: the one socket of camera control, its receive thread, the framing of a packet
// (header byte, terminator, and the 8-byte VISCA-over-IP header when the camera needs it), the
// reading of replies, and the command and inquiry builders.
//
// Every command goes to the active camera channel (camera_channels.h). The builders run on their
// callers' threads under camera_lock(), which the camera operations take; the receive thread only
// queues replies into the slot of the channel whose camera sent them.
//
// Replies keep their datagram boundaries: a datagram that starts with a VISCA-over-IP header
// (0x01 or 0x02) has it stripped, every message is read up to its 0xFF, zero bytes allowed, and
// datagrams from senders that match no channel are dropped.
//
// Off the device (any device root other than "/") a datagram is sent only to a loopback address,
// so no command leaves the machine whatever address a channel holds.
//
// Console: each datagram sent shows "send_rem_port=", "to[address : port]" and, for the last one
// of a send, "==dbg to_viscaudp,67 :" with its bytes in hexadecimal; each one received shows
// "[address : port]#--rem_port=", "--recv:" with its bytes as text and length, and
// "recv_rem_port=". Each kind (sent, received, from an unknown sender) is shown for its first
// datagram and then at most once per kViscaLogPeriodMs, with the count of datagrams it stands for.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kViscaPort = 1259;
constexpr size_t kViscaDatagramMax = 1152;
constexpr size_t kViscaPacketMax = 64;
constexpr size_t kViscaReplyMax = 64;
constexpr uint32_t kViscaLogPeriodMs = 5000;
constexpr uint32_t kViscaByteTimeoutMs = 200;
constexpr uint8_t kViscaOk = 0;
constexpr uint8_t kViscaFail = 255;

// Wait modes of a call.
constexpr int kViscaSendOnly = 0;
constexpr int kViscaWaitReply = 1;
constexpr int kViscaWaitCompletion = 2;  // a reply that is not an acknowledgement

struct ViscaContext {
    uint8_t sender = 0;     // 0-7
    uint8_t broadcast = 0;  // 0/1
    int wait_mode = kViscaSendOnly;
    uint32_t reply_timeout_ms = kViscaByteTimeoutMs;  // per reply message
    uint8_t reply[kViscaReplyMax] = {};
    size_t reply_length = 0;
    uint8_t reply_type = 0;  // high nibble of reply byte 1
};

// Byte 0 is the header, the command bytes follow from byte 1; the send appends 0xFF.
struct ViscaPacket {
    uint8_t bytes[kViscaPacketMax] = {};
    size_t length = 1;
};

// Opens the socket on host::port(1259) (127.0.0.1 only off the device) and starts the receive
// thread. Prints the failing step and leaves camera control without a socket on failure. A second
// call does nothing. 1 open, 0 failed.
int visca_udpecho_init();
// Stops the receive thread and closes the socket (tests).
void visca_udpecho_shutdown();
// The socket's local port, 0 without a socket.
int visca_local_port();

// Tests: the datagram lines start over (the next of each kind is shown at once).
void visca_console_reset();

// Sends `length` bytes to ip (four octets) and port in datagrams of at most 1152 bytes; a short
// send is repeated once. Records the time of the last send.
void to_viscaudp(const uint8_t ip[4], uint16_t port, const uint8_t* data, size_t length);

// Frames and sends a packet to the active channel. 0, or 255 for an address out of range.
uint8_t visca_send_packet(ViscaContext& ctx, uint8_t receiver, ViscaPacket& packet);
// Waits for the reply that the context's wait mode asks for. 0 accepted, 255 otherwise.
uint8_t visca_get_reply(ViscaContext& ctx);

// Splits a received datagram into messages (header stripped, each up to its 0xFF). A message that
// does not end in 0xFF within 64 bytes is dropped.
void visca_split_datagram(const uint8_t* bytes, size_t length,
                          void (*deliver)(const uint8_t* message, size_t length, void* user),
                          void* user);

// A command: `bytes` (after the header byte) sent, then the reply of the wait mode.
uint8_t visca_command(ViscaContext& ctx, uint8_t receiver, const uint8_t* bytes, size_t count);

// How an inquiry answer is read from the reply.
enum class ViscaAnswer {
    None,         // a command: no answer
    Byte2,        // one byte
    Byte3,        // one byte
    Word23,       // bytes 2-3, high first
    Bytes2To4,    // three bytes as one value, high first
    Nibbles2To5,  // four nibbles, high first
    Nibbles4To5,  // two nibbles
    Bytes2To10,   // nine bytes copied
    Version,      // sent in raw VISCA; a 10-byte reply, bytes 2-8 copied
};
// An inquiry: sent, the reply waited for, the answer read into `value` (and for Bytes2To10 the
// bytes into `out`, 9 bytes). 0 or 255.
uint8_t visca_inquiry(ViscaContext& ctx, uint8_t receiver, const uint8_t* bytes, size_t count,
                      ViscaAnswer answer, uint32_t* value, uint8_t* out = nullptr);
// A filled packet (bytes from 1) sent, its reply waited for and its answer read as `answer` says.
uint8_t visca_run_packet(ViscaContext& ctx, uint8_t receiver, ViscaPacket& packet,
                         ViscaAnswer answer, uint32_t* value, uint8_t* out);

// The builders in use; the whole family, these among it, is the table of visca_family.h.
enum class ViscaDirection { Up, Down, Left, Right, UpLeft, UpRight, DownLeft, DownRight, Stop };
uint8_t visca_pan_tilt_home(ViscaContext& ctx, uint8_t receiver);
uint8_t visca_pan_tilt_drive(ViscaContext& ctx, uint8_t receiver, uint8_t pan_speed,
                             uint8_t tilt_speed, ViscaDirection direction);
uint8_t visca_zoom_stop(ViscaContext& ctx, uint8_t receiver);
uint8_t visca_zoom_tele(ViscaContext& ctx, uint8_t receiver, uint8_t speed);
uint8_t visca_zoom_wide(ViscaContext& ctx, uint8_t receiver, uint8_t speed);
uint8_t visca_zoom_direct(ViscaContext& ctx, uint8_t receiver, uint16_t position);
uint8_t visca_focus_stop(ViscaContext& ctx, uint8_t receiver);
uint8_t visca_focus_far(ViscaContext& ctx, uint8_t receiver, uint8_t speed);
uint8_t visca_focus_near(ViscaContext& ctx, uint8_t receiver, uint8_t speed);
uint8_t visca_focus_direct(ViscaContext& ctx, uint8_t receiver, uint16_t position);
uint8_t visca_focus_mode(ViscaContext& ctx, uint8_t receiver, uint8_t mode);  // 2 auto, 3 manual
uint8_t visca_preset_store(ViscaContext& ctx, uint8_t receiver, uint8_t preset);
uint8_t visca_preset_recall(ViscaContext& ctx, uint8_t receiver, uint8_t preset);
uint8_t visca_tally(ViscaContext& ctx, uint8_t receiver, uint8_t state);
uint8_t visca_focus_mode_inquiry(ViscaContext& ctx, uint8_t receiver, uint32_t* mode);

// Packet helpers: one command byte appended (false when full), and the length back to 1.
bool visca_packet_append(ViscaPacket& packet, uint8_t byte);
void visca_packet_reset(ViscaPacket& packet);

// The broadcast address set (88 30 01 FF): every camera on the line numbers itself; the reply
// must be a whole number of 4-byte answers.
uint8_t visca_address_set(ViscaContext& ctx);

// Frames and sends a packet in raw VISCA whatever the channel's framing (the version inquiry).
uint8_t visca_send_packet_plain(ViscaContext& ctx, uint8_t receiver, ViscaPacket& packet);

struct ViscaVersion {
    uint16_t vendor;
    uint16_t model;
    uint16_t rom_version;
    uint8_t socket_count;
};
// The version inquiry 09 00 02, sent in raw VISCA; the reply must be 10 bytes long.
uint8_t visca_version_inquiry(ViscaContext& ctx, uint8_t receiver, ViscaVersion* version);

// The remembered sender: the address and port of the last datagram received (the template of a
// destination), or what was stored in its place.
void visca_remote_set(const uint8_t ip[4], uint16_t port);
uint16_t visca_remote_get(uint8_t ip[4]);  // answers the port
// Bytes handed to the camera slots as if the remembered sender had sent them (a replay tool).
void visca_receive_as_remote(const uint8_t* bytes, size_t length);
// Bytes sent as they are to the camera of a channel (0-8), and a packet's bytes sent as they are
// (no header byte, terminator or framing added) to the active channel.
void visca_send_to_channel(int channel, const uint8_t* bytes, size_t length);
void visca_send_raw(const ViscaPacket& packet);
// A framed packet sent and its reply waited for as the context's wait mode says.
uint8_t visca_send_and_wait(ViscaContext& ctx, uint8_t receiver, ViscaPacket& packet);
// The power inquiry (09 04 00) sent without waiting for its answer.
uint8_t visca_power_inquiry_send(ViscaContext& ctx, uint8_t receiver);
