// NDI device of the test harness: in encode mode it publishes one NDI source and pulls video and
// audio frames from the application through two callbacks; in decode mode it searches sources,
// connects to one and captures its frames through a frame synchroniser into two slot rings (5
// video, 10 audio) that the application reads and releases.
//
// Ownership: `NDI_Dev_Ctrl` holds at most one device; `NDI_Dev_Create` stops and frees the one it
// holds. Public operations run on the caller's thread (one caller at a time); a running device
// has two worker threads (send or receive, video and audio). The slot rings are single-producer,
// single-consumer: a receive thread fills the slot at its write index only when it is empty; the
// application takes the slot at the read index and releases it. The frame synchroniser is used
// under the ring's mutex.
//
// Nothing in the engine starts a device; the engine's NDI sender is ndi_hx_tx_ctrl.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/ndi/ndi_lib.h"

constexpr int kNdiDevModeEncode = 0;
constexpr int kNdiDevModeDecode = 1;
constexpr int kNdiDevModeNone = 2;
constexpr int kNdiDevVideoSlots = 5;
constexpr int kNdiDevAudioSlots = 10;

struct NdiDevFrameRequest {
    uint8_t* data;
    int32_t data_capacity;
    uint8_t* extra;
    int32_t extra_capacity;
    int64_t dts, pts;  // milliseconds
    int32_t data_size, extra_size;
    uint8_t key;          // video
    int32_t sample_rate;  // audio
    int32_t width, height;
    double fps;  // 0 keeps the current rate
};
// 1 or more: one frame delivered; 0 or less: none ready.
using NdiDevFrameCallback = int (*)(NdiDevFrameRequest* request);

struct NdiDevEncodeParams {
    char source_name[128];
    int32_t format;  // 0 to 17
    uint8_t send_metadata;
    uint8_t high_bandwidth;
    uint8_t clock_video;
    uint8_t clock_audio;
    int32_t width, height;
    double fps;
    int32_t sample_rate, channels, samples;
    NdiDevFrameCallback video_callback;
    NdiDevFrameCallback audio_callback;
};

struct NdiDevDecodeParams {
    int32_t color_format;  // 1 to 5
    uint8_t bandwidth;     // 0 highest, 1 lowest
};

struct NdiDevVideoSlot {
    std::atomic<uint8_t> full{0};
    int32_t format;
    int32_t width, height;
    double fps;
    uint8_t* data;
    int32_t size;
    int64_t timecode, timestamp;
};

struct NdiDevAudioSlot {
    std::atomic<uint8_t> full{0};
    uint32_t fourcc;
    int32_t sample_rate, channels, samples;
    uint8_t* data;
    int32_t size;
    int64_t timecode, timestamp;
};

struct NdiDevSourceEntry {
    char name[128];
    char address[64];
};
static_assert(sizeof(NdiDevSourceEntry) == 192, "a source entry is 192 bytes");

struct NDI_Dev;

struct NDI_Dev_Ctrl {
    NDI_Dev* device = nullptr;
    std::string profile_path;  // absolute device path, resolved below the device root
};

int NDI_Dev_Create(NDI_Dev_Ctrl* ctrl, int mode, const NdiDevEncodeParams* encode,
                   const NdiDevDecodeParams* decode);
int NDI_Dev_Start(NDI_Dev_Ctrl* ctrl, int frame_limit, const char* source_name);
int NDI_Dev_Restart(NDI_Dev_Ctrl* ctrl);
int NDI_Dev_Stop(NDI_Dev_Ctrl* ctrl);
int NDI_Dev_Destroy(NDI_Dev_Ctrl* ctrl);
int NDI_Dev_Find_Sources(NDI_Dev_Ctrl* ctrl, int timeout_ms, NdiDevSourceEntry* entries,
                         int length);
NdiDevVideoSlot* NDI_Dev_Get_Video(NDI_Dev_Ctrl* ctrl, int wait_factor);
NdiDevAudioSlot* NDI_Dev_Get_Audio(NDI_Dev_Ctrl* ctrl, int wait_factor);
int NDI_Dev_Release_Video(NDI_Dev_Ctrl* ctrl);
int NDI_Dev_Release_Audio(NDI_Dev_Ctrl* ctrl);
int NDI_Dev_Set_Name(NDI_Dev_Ctrl* ctrl, const char* name);
int NDI_Dev_Get_Name(NDI_Dev_Ctrl* ctrl, char* buffer, int length);

// Profile members (see ndi_dev_profile.h).
int NDI_Dev_Set_Machine_Name(NDI_Dev_Ctrl* ctrl, const char* text);
int NDI_Dev_Set_Metadata(NDI_Dev_Ctrl* ctrl, const char* text);
int NDI_Dev_Set_Groups(NDI_Dev_Ctrl* ctrl, int which, const char* text);  // 0 both, 1 send, 2 recv
int NDI_Dev_Set_Discovery(NDI_Dev_Ctrl* ctrl, uint8_t on, const char* server);
int NDI_Dev_Set_Multicast(NDI_Dev_Ctrl* ctrl, uint8_t on, int ttl, const char* prefix,
                          const char* mask);
int NDI_Dev_Get_Machine_Name(NDI_Dev_Ctrl* ctrl, char* buffer, int length);
int NDI_Dev_Get_Metadata(NDI_Dev_Ctrl* ctrl, char* buffer, int length);
int NDI_Dev_Get_Discovery(NDI_Dev_Ctrl* ctrl, char* buffer, int length);
int NDI_Dev_Get_Groups(NDI_Dev_Ctrl* ctrl, char* send, int send_length, char* recv,
                       int recv_length);
int NDI_Dev_Get_Multicast(NDI_Dev_Ctrl* ctrl, uint8_t* enable, int* ttl, char* prefix,
                          int prefix_length, char* mask, int mask_length);

// Describes a captured frame in a slot (format, size, times); an H.264 frame's data begin at its
// first start code (ndi_dev_h264_start). Does not mark the slot full.
void ndi_dev_fill_video_slot(NdiDevVideoSlot& slot, const NDIlib_video_frame_v2_t& frame,
                             int color_index);

// The H.264 start of a captured frame: the offset of the first start code (three or more zero
// bytes, 0x01) followed by one of the NAL headers a decoder can begin with, or -1.
int ndi_dev_h264_start(const uint8_t* data, int size);
