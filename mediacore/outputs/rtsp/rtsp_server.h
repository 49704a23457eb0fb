// RTSP server outputs of the programme: the stream "live/<main name>" with an H.264 (or H.265)
// video channel and an AAC channel, fed from two blocking queues by two sender threads.
//
// Nothing in the engine starts the server, so the hand-overs of the output "rtsp" (the programme's
// units and audio frames) return at once and allocate nothing. `rtsp_server_init` runs on its
// caller's thread until `rtsp_server_stop` (any thread); it listens on TCP port 8554 (setting
// PEMO_PORT_8554), on every interface on the device and on 127.0.0.1 off it. A stop joins the
// senders before the server is released.
//
// The sub stream has its queues, hand-overs and senders, but no session: nothing starts them.
#pragma once

#include <atomic>
#include <cstdint>

#include "mediacore/runtime/safe_queue.h"

struct RtspQueueItem {
    uint8_t* data = nullptr;  // heap copy of the frame
    int32_t kind = 0;         // 0 video, 1 audio
    int32_t size = 0;
    uint8_t key = 0;  // not set here
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t frame_rate = 0;  // not set here
};

// The server's queues and client flags: the context of the output "rtsp". One per process, as
// the server listens on one port.
struct RtspQueues {
    SafeQueue<RtspQueueItem> rtsp_main_video_queue;
    SafeQueue<RtspQueueItem> rtsp_sub_video_queue;
    SafeQueue<RtspQueueItem> rtsp_main_audio_queue;
    SafeQueue<RtspQueueItem> rtsp_sub_audio_queue;
    // A client connected to the stream (cleared by the monitor loop).
    std::atomic<uint8_t> rtsp_server_error_main_flag{0};
    std::atomic<uint8_t> rtsp_server_error_sub_flag{0};
};
RtspQueues& rtsp_queues();

// Runs the server until it is stopped: 0 after a stop, -1 when it could not listen (the message
// "RTSP Server listen on %s failed." is printed and nothing keeps running).
int rtsp_server_init(const char* main_name, const char* sub_name, bool main_start, bool sub_start);
void rtsp_server_stop();

void rtsp_push_main_video(RtspQueues& queues, const uint8_t* data, int size, int width, int height);
void rtsp_push_audio(RtspQueues& queues, const uint8_t* data, int size);
// The same into the one context.
void rtsp_push_main_video(const uint8_t* data, int size, int width, int height);
void rtsp_push_audio(const uint8_t* data, int size);
void rtsp_push_sub_video(const uint8_t* data, int size, int width, int height);
void rtsp_push_sub_audio(const uint8_t* data, int size);

uint8_t rtsp_server_is_running();
uint8_t rtsp_server_get_disconnected();
void rtsp_server_set_disconnected(uint8_t value);
uint8_t rtsp_server_get_h265();
void rtsp_server_set_h265(uint8_t value);

// The 7-byte ADTS header (MPEG-2, no CRC, AAC-LC, 48 kHz, stereo) for a raw AAC frame of
// `frame_length` bytes; 0, or -1 when the framed length would not fit its 13 bits (8191).
int rtsp_make_adts_header(uint8_t header[7], int frame_length);

// Key-unit tests of the senders (byte 4 of a unit with a four-byte start code; units shorter than
// five bytes are not key units).
bool rtsp_main_is_key(const uint8_t* data, int size, bool h265);
bool rtsp_sub_is_key(const uint8_t* data, int size);

namespace xop {
class RtspServer;
}
// Runs the sub stream's two senders for a session until the server stops (nothing calls it).
void rtsp_sub_senders(xop::RtspServer* server, uint32_t session_id);

// Items the hand-overs have allocated since the process started (tests, benchmarks).
uint64_t rtsp_handover_allocations();
