// The camera-control record (Camera_Control.sav), the per-channel receive slots that collect the
// cameras' replies, and the active channel that every camera command and reply read uses.
//
// Channels 0-7 are cameras; channel 8 stands for "every enabled camera" in the operations that
// support it and has a slot of its own that no datagram is matched to.
//
// Threads: the main thread (pages, keys, views, cloud), the protocol-check thread and the PTZ
// tally thread drive cameras; the VISCA receive thread only queues replies. A camera operation
// holds camera_lock() for its whole length (choosing the channel, sending, waiting for and reading
// the reply, restoring the channel), so the commands and replies of one thread never mix with
// another's. The record's setters take the same lock; readers on the main thread read it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

constexpr int kCameraChannels = 8;  // cameras 0-7
constexpr int kCameraSlots = 9;     // 0-7 and 8 = all enabled cameras
constexpr int kCameraAllChannels = 8;
constexpr uint32_t kCameraControlId = 0x20241206;
constexpr uint32_t kViscaSequenceStart = 0xFFFFFFF0u;

#pragma pack(push, 1)
struct CameraChannelNet {
    uint8_t visca_address;  // 1-7
    uint8_t ip[4];          // first octet first
    uint8_t spare;
    uint16_t port;
};

struct CameraControl {
    uint32_t id;
    uint8_t current_channel;         // 0-8
    uint8_t ptz_speed;               // last speed used, 1-17
    uint8_t protocol[kCameraSlots];  // 0 raw VISCA, 1 VISCA over IP
    uint8_t last_preset[kCameraSlots];
    uint8_t enable[kCameraSlots];
    uint8_t focus_mode[kCameraSlots];  // 1 auto
    uint8_t brightness[kCameraSlots];  // 0-14
    uint8_t unused_51;
    CameraChannelNet net[kCameraSlots];
};
#pragma pack(pop)

static_assert(sizeof(CameraControl) == 124, "Camera_Control.sav holds 124 bytes");
static_assert(offsetof(CameraControl, protocol) == 6 &&
                  offsetof(CameraControl, last_preset) == 15 &&
                  offsetof(CameraControl, enable) == 24 &&
                  offsetof(CameraControl, focus_mode) == 33 &&
                  offsetof(CameraControl, brightness) == 42 && offsetof(CameraControl, net) == 52,
              "camera-control record layout");

// The lock held around each whole camera operation (recursive: an operation may call another).
// Only the threads that drive cameras take it (the camera thread of camera_jobs.h, the protocol
// check, the tally): it is held through a camera's reply time-outs, so the main loop never does.
std::recursive_mutex& camera_lock();
// The lock of the record's fields for the short reads and writes of any thread (the setters, a
// save's copy, an operation's look-up of its camera's address). Never held across a camera wait.
std::recursive_mutex& camera_record_lock();

// The record (read and written directly by the PTZ pages, key LEDs and cloud JSON).
CameraControl* camera_state_get();
// The record to its defaults: channel 0, speed 13, every camera disabled, raw VISCA, address 1,
// 192.168.5.163 port 1259, focus auto, brightness 7.
void camera_control_defaults(CameraControl* record);

// The active channel (0-8); a value above 8 is ignored. Inside a CameraChannelScope the getter
// answers the scope's channel on that thread.
void camera_channel_set(int channel);
int camera_channel_get();

// Makes `channel` the channel this thread's camera operations use, under the camera lock, for as
// long as it lives. The active channel of every other thread stays as it is, so an operation never
// sends to, or reads the reply of, a camera that another thread chose meanwhile. `route`, when
// given, is where the camera is reached instead of its record entry (a stop to the address a
// camera moved at before its address changed).
class CameraChannelScope {
  public:
    explicit CameraChannelScope(int channel, const CameraChannelNet* route = nullptr);
    ~CameraChannelScope();
    CameraChannelScope(const CameraChannelScope&) = delete;
    CameraChannelScope& operator=(const CameraChannelScope&) = delete;
    int channel() const { return channel_; }
    const CameraChannelNet* route() const { return route_; }
    const CameraChannelScope* outer() const { return outer_; }

  private:
    std::lock_guard<std::recursive_mutex> guard_;
    int channel_;
    const CameraChannelNet* route_;
    CameraChannelScope* outer_;
};

// Where the camera of `channel` is reached now: the route of this thread's scope for that channel,
// else its record entry (read under the record lock).
CameraChannelNet camera_channel_net(int channel);

// Per-channel run-time state. The valid flag means "the protocol check has settled this channel";
// found means that the camera answered it.
int camera_valid_get(int channel);
void camera_valid_set(int channel, int valid);
int camera_found_get(int channel);
void camera_found_set(int channel, int found);
int camera_check_failures_get(int channel);
void camera_check_failures_set(int channel, int count);
int camera_protocol_get(int channel);  // channel modulo 9
void camera_protocol_set(int channel, int protocol);

// The VISCA-over-IP sequence of a channel: counter + 1, stored back.
uint32_t camera_sequence_next(int channel);

// Receive slots. camera_slot_bind gives a slot the address and port of its channel's record entry;
// camera_slot_find answers the channel (0-7) whose slot matches a sender, the active channel
// first, or -1.
void camera_slot_bind(int channel);
int camera_slot_find(uint32_t ip_network_order, uint16_t port);
// The slot (0-7) of a sender: its own when one matches, else the one whose last reply (or
// binding) is oldest, which is bound to the sender and emptied.
int camera_slot_allocate(uint32_t ip_network_order, uint16_t port);

// One reply message (up to its 0xFF) as the receive thread split it out of a datagram.
using CameraReply = std::vector<uint8_t>;
// Receive thread: queues one message for a channel; the oldest is dropped when 32 are waiting.
void camera_slot_put(int channel, CameraReply message);
// Takes the next message of a channel, waiting up to `timeout_ms`; false when none came.
bool camera_slot_take(int channel, CameraReply& message, uint32_t timeout_ms);
// Drops every waiting message of a channel.
void camera_slot_clear(int channel);

// The time (now_ms) of the last camera command.
uint32_t camera_last_command_time();
void camera_last_command_mark();
void camera_last_command_time_set(uint32_t ms);

// Every channel's run-time state back to start-up: valid 0, found 0, slots bound and empty,
// sequences 0xFFFFFFF0; the active channel becomes the record's current channel (when <= 8).
void camera_channels_reset();
