// RTMP push of the programme to up to four destinations.
//
// The push thread reconciles the destinations with the URL set every 3000 ms (at once after a
// change). Each destination has a thread and queues of its own: it connects, sends the access
// units and AAC frames as FLV tags, and at each reconciliation drops and reconnects after two
// failed sends or once its peer has closed the connection. A destination that stalls or never
// answers delays nobody else, and one taken away stops taking frames at once, even in the middle
// of its connect. Other threads only queue frames, hand over URL sets and read flags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/safe_list.h"
#include "mediacore/outputs/h264/unit_clock.h"

int rtmp_pusher_ctrl_init();
int rtmp_pusher_ctrl_uninit();
void rtmp_pusher_set_enable(uint8_t flag);
uint8_t rtmp_pusher_get_enable();
// Hands over the four push URLs (each may be null or empty); applied at the push thread's next
// pass.
void rtmp_pusher_all_url_config_change(const char* url1, const char* url2, const char* url3,
                                       const char* url4);
// Bit i set while the connection of URL slot i is up and confirmed; 0 while disabled.
uint8_t rtmp_pusher_connected_mask();

// A unit with the encoder's picture clock is stamped from it on every destination; without one,
// by its arrival at the push thread.
void rtmp_pusher_push_video(const uint8_t* data, int size, const UnitClock* clock = nullptr);
void rtmp_pusher_push_audio(const uint8_t* data, int size);
// A packet with flag 1 carries its picture clock's time in `time` (kUnitClockHz ticks); `value`
// is its hand-over time (now_ms, 32 bits) or 0 for the time it is taken from the queue. The push
// stamps units and frames from their hand-over, so time spent in the queues is not counted.
void rtmp_pusher_push_video_packet(SafeListPacket* packet);
void rtmp_pusher_push_audio_packet(SafeListPacket* packet);

// Status helpers.
uint8_t rtmp_pusher_is_connected(const char* name);
int rtmp_pusher_url_state(const char* url);
void rtmp_pusher_url_status(const char* url1, int* r1, const char* url2, int* r2, const char* url3,
                            int* r3, const char* url4, int* r4);
int rtmp_pusher_push_state();

// A destination as an operator sees it. The label is its slot in the URL list ("#1" to "#4": what
// tells destinations apart, as keys may look alike), "host/application" and the stream key's last
// four characters ("...ab12"; "****" for a key of four characters or fewer): the whole key is
// never shown.
struct RtmpDestinationStatus {
    int slot = 0;  // 1-4: the first slot of the URL list holding its URL
    std::string label;
    bool connected = false;
    bool failing = false;  // its last connect failed; it is tried again every 3 s
    std::string failure;   // why, while failing ("unknown host x", "refused: ...")
    int kbps = 0;          // sent over the last two seconds or so
    // No thread could be started for it (the system is out of them): failing for that reason,
    // and tried again every 3 s.
    bool no_thread = false;
    uint32_t connects = 0;  // connections made so far (one lost and made again between looks)
};
std::vector<RtmpDestinationStatus> rtmp_pusher_destinations();
std::string rtmp_url_label(const std::string& url);
// "#<slot> " and the URL's label: how every line and row names a destination.
std::string rtmp_destination_label(int slot, const std::string& url);
int rtmp_pusher_rate_get();
int rtmp_pusher_rate_get_plain();
void rtmp_pusher_rate_reset();

// The URL as it may be printed: the stream key (last path element) and any user information are
// replaced by "****".
void rtmp_pusher_mask_url(const char* url, char* out, unsigned out_size);

// ---- One destination, for tools (the push thread sends through the same steps) ----
// Used by one thread at a time, like the push thread's own connections.
struct rtmp_pusher_conn;
// Connects and publishes (send time-out 1 s); nullptr when the URL is too short or the connect
// fails.
rtmp_pusher_conn* rtmp_pusher_conn_open(const char* url);
void rtmp_pusher_conn_close(rtmp_pusher_conn* conn);
// A video tag: 17 (key) or 27, 01 00 00 00, the payload length in 32 bits, then the payload as
// given. 1 sent, 0 not sent (also for a payload of 10 bytes or less or above 7,999,999 bytes),
// -1 no stream.
int rtmp_pusher_send_video(rtmp_pusher_conn* conn, int key, const uint8_t* payload, int size,
                           uint32_t ts);
// The AAC sequence header alone (AF 00 11 90, time stamp 0); the send result.
int rtmp_pusher_send_aac_header(rtmp_pusher_conn* conn);
// The socket's send time-out in milliseconds: 1 when set; 0 for a connection without a socket
// (another transport, closed) or a negative time.
int rtmp_pusher_set_send_timeout(rtmp_pusher_conn* conn, int ms);
// The socket's send time-out, -1 without a socket.
int rtmp_pusher_send_timeout_get(rtmp_pusher_conn* conn);

// ---- Seams for tests and tools ----

// The transport under the push thread. Defaults to librtmp.
struct RtmpLinkOps {
    void* (*open)(const char* url);  // nullptr when the connect fails
    // 1 sent, 0 not sent, -1 no stream. `body` lies in the push thread's own writable tag buffer
    // (rtmp_tag.h) with RtmpTag::kHeaderRoom bytes in front of it that the transport may write
    // its header into; the body itself must be as it was on return.
    int (*send)(void* link, int type, const uint8_t* body, uint32_t size, uint32_t timestamp);
    void (*close)(void* link);
    // 0 once the peer has closed the connection (or reset it); null reads as always up.
    int (*alive)(void* link);
};
// nullptr restores librtmp. Set before rtmp_pusher_ctrl_init.
void rtmp_pusher_set_link_ops(const RtmpLinkOps* ops);
// Number of reconciliations done so far (tests wait on it).
uint32_t rtmp_pusher_reconcile_generation();
// Bytes of video copied by the module itself (queue copies and tag bodies; bench figures).
uint64_t rtmp_pusher_bytes_copied();
// True while a handed-over URL set waits for the push thread, or the last pass is not acted on
// yet: a destination's connect or error check, or a taken-away destination's close.
bool rtmp_pusher_change_pending();
// Number of destinations that are connected.
int rtmp_pusher_connection_count();
// Video units and audio frames waiting in the destinations' queues or taken and not sent yet.
int rtmp_pusher_queued();
