// The NDI calls the engine makes, served by an in-process network of our own.
//
// There is no NDI runtime on this machine. These declarations give the calls, records and values
// the engine relies on; `ndi_sim.h` lets tests and tools look at what was sent. A sender is a
// source on the in-process network: finders list it, receivers connect to it by name and their
// frame synchronisers hand out its last frame as sent. Every sender also writes what it gets below
// `<device root>/tmp/ndi-send/<source name>/` (see ndi_sim.h).
//
// Threads: every call may come from any thread; one handle is used by at most two threads at once
// (the engine's video and audio send threads), which the network allows.
#pragma once

#include <cstdint>

// FourCC codes as little-endian words ("H264" is the bytes 'H' '2' '6' '4').
constexpr uint32_t ndi_fourcc(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t kNdiFourccH264 = ndi_fourcc('H', '2', '6', '4');
constexpr uint32_t kNdiFourccHevc = ndi_fourcc('H', 'E', 'V', 'C');
constexpr uint32_t kNdiFourccAac = 255;
// Plain 32-bit float planar audio.
constexpr uint32_t kNdiFourccFltp = ndi_fourcc('F', 'L', 'T', 'p');

constexpr int kNdiFrameFormatProgressive = 1;
// The compressed packet header's version: its own size.
constexpr uint32_t kNdiCompressedPacketVersion = 44;
constexpr uint32_t kNdiCompressedFlagKey = 1;

// First scatter block of every compressed frame: 44 bytes, little-endian, no padding.
#pragma pack(push, 4)
struct NDIlib_compressed_packet_t {
    uint32_t version;  // 44
    uint32_t fourCC;   // "H264", "HEVC" or 255 (AAC)
    int64_t pts;
    int64_t dts;
    int64_t reserved;
    uint32_t flags;  // 1: key unit (audio: always 1)
    uint32_t data_size;
    uint32_t extra_data_size;
};
#pragma pack(pop)
static_assert(sizeof(NDIlib_compressed_packet_t) == 44, "compressed packet header is 44 bytes");

struct NDIlib_send_instance_opaque;
struct NDIlib_find_instance_opaque;
struct NDIlib_recv_instance_opaque;
struct NDIlib_framesync_instance_opaque;
using NDIlib_send_instance_t = NDIlib_send_instance_opaque*;
using NDIlib_find_instance_t = NDIlib_find_instance_opaque*;
using NDIlib_recv_instance_t = NDIlib_recv_instance_opaque*;
using NDIlib_framesync_instance_t = NDIlib_framesync_instance_opaque*;

struct NDIlib_send_create_t {
    const char* p_ndi_name = nullptr;
    const char* p_groups = nullptr;
    bool clock_video = true;
    bool clock_audio = true;
};

struct NDIlib_video_frame_v2_t {
    int xres = 0, yres = 0;
    uint32_t FourCC = 0;
    int frame_rate_N = 0, frame_rate_D = 1;
    float picture_aspect_ratio = 0;
    int frame_format_type = kNdiFrameFormatProgressive;
    int64_t timecode = 0;
    uint8_t* p_data = nullptr;
    int line_stride_in_bytes = 0;
    int data_size_in_bytes = 0;  // compressed frames
    const char* p_metadata = nullptr;
    int64_t timestamp = 0;
};

// Audio frame of the compressed (scatter) road.
struct NDIlib_audio_frame_v3_t {
    int sample_rate = 48000;
    int no_channels = 2;
    int no_samples = 0;
    int64_t timecode = 0;
    uint32_t FourCC = 0;
    uint8_t* p_data = nullptr;
    int channel_stride_in_bytes = 0;  // plain frames
    int data_size_in_bytes = 0;       // compressed frames
    const char* p_metadata = nullptr;
    int64_t timestamp = 0;
};

// Plain 32-bit float planar audio (send_audio_v2 and the frame synchroniser).
struct NDIlib_audio_frame_v2_t {
    int sample_rate = 48000;
    int no_channels = 2;
    int no_samples = 0;
    int64_t timecode = 0;
    float* p_data = nullptr;
    int channel_stride_in_bytes = 0;
    const char* p_metadata = nullptr;
    int64_t timestamp = 0;
    uint32_t FourCC = 0;  // the frame synchroniser hands out planar float ("FLTp")
};

struct NDIlib_metadata_frame_t {
    int length = 0;
    int64_t timecode = 0;
    char* p_data = nullptr;
};

// Blocks of one frame: pointers and sizes side by side, ended by a null block of size 0.
struct NDIlib_scatter_list_t {
    const uint8_t* const* p_data_blocks = nullptr;
    const int* p_data_blocks_size = nullptr;
};

struct NDIlib_source_t {
    const char* p_ndi_name = nullptr;
    const char* p_url_address = nullptr;
};

struct NDIlib_find_create_t {
    bool show_local_sources = true;
    const char* p_groups = nullptr;
    const char* p_extra_ips = nullptr;
};

struct NDIlib_recv_create_v3_t {
    NDIlib_source_t source_to_connect_to;
    int color_format = 0;
    int bandwidth = 100;
    bool allow_video_fields = true;
    const char* p_ndi_recv_name = nullptr;
};

bool NDIlib_initialize();
void NDIlib_destroy();

// `p_config_data` is the JSON configuration text (may be null).
NDIlib_send_instance_t NDIlib_send_create_v2(const NDIlib_send_create_t* create,
                                             const char* p_config_data);
void NDIlib_send_destroy(NDIlib_send_instance_t sender);
void NDIlib_send_add_connection_metadata(NDIlib_send_instance_t sender,
                                         const NDIlib_metadata_frame_t* metadata);
// Returns at once; the blocks stay in use until the next call on the same handle. A call with a
// null frame and a null list waits until the last frame is let go.
void NDIlib_send_send_video_scatter_async(NDIlib_send_instance_t sender,
                                          const NDIlib_video_frame_v2_t* frame,
                                          const NDIlib_scatter_list_t* scatter);
// Synchronous: the blocks may be reused on return.
void NDIlib_send_send_video_scatter(NDIlib_send_instance_t sender,
                                    const NDIlib_video_frame_v2_t* frame,
                                    const NDIlib_scatter_list_t* scatter);
void NDIlib_send_send_audio_scatter(NDIlib_send_instance_t sender,
                                    const NDIlib_audio_frame_v3_t* frame,
                                    const NDIlib_scatter_list_t* scatter);
void NDIlib_send_send_video_v2(NDIlib_send_instance_t sender, const NDIlib_video_frame_v2_t* frame);
void NDIlib_send_send_audio_v2(NDIlib_send_instance_t sender, const NDIlib_audio_frame_v2_t* frame);
bool NDIlib_send_is_keyframe_required(NDIlib_send_instance_t sender);

NDIlib_find_instance_t NDIlib_find_create_v3(const NDIlib_find_create_t* create);
// True when the list changed within the time-out.
bool NDIlib_find_wait_for_sources(NDIlib_find_instance_t finder, uint32_t timeout_ms);
// Valid until the finder is destroyed or asked again.
const NDIlib_source_t* NDIlib_find_get_current_sources(NDIlib_find_instance_t finder,
                                                       uint32_t* count);
void NDIlib_find_destroy(NDIlib_find_instance_t finder);

NDIlib_recv_instance_t NDIlib_recv_create_v4(const NDIlib_recv_create_v3_t* create,
                                             const char* p_config_data);
void NDIlib_recv_connect(NDIlib_recv_instance_t receiver, const NDIlib_source_t* source);
void NDIlib_recv_destroy(NDIlib_recv_instance_t receiver);

// What a receiver's capture delivered.
enum NDIlib_frame_type_e {
    NDIlib_frame_type_none = 0,
    NDIlib_frame_type_video = 1,
    NDIlib_frame_type_audio = 2,
    NDIlib_frame_type_metadata = 3,
    NDIlib_frame_type_error = 4,
    NDIlib_frame_type_status_change = 100,
};
// Waits up to `timeout_ms` for a frame of a kind asked for (a null record: not asked). The stand-in
// delivers no frames here: the first call after a connect to a listed source answers a status
// change, every other waits out the time and answers none.
NDIlib_frame_type_e NDIlib_recv_capture_v2(NDIlib_recv_instance_t receiver,
                                           NDIlib_video_frame_v2_t* video,
                                           NDIlib_audio_frame_v2_t* audio,
                                           NDIlib_metadata_frame_t* metadata, uint32_t timeout_ms);
// PTZ control of the connected source: supported when its folder has a `ptz` file; a command to
// a source without it is refused (false). Commands are recorded ("pan=<p> tilt=<t>", "zoom=<z>"
// in the record's config text).
bool NDIlib_recv_ptz_is_supported(NDIlib_recv_instance_t receiver);
bool NDIlib_recv_ptz_pan_tilt(NDIlib_recv_instance_t receiver, float pan, float tilt);
bool NDIlib_recv_ptz_zoom(NDIlib_recv_instance_t receiver, float zoom);

NDIlib_framesync_instance_t NDIlib_framesync_create(NDIlib_recv_instance_t receiver);
void NDIlib_framesync_destroy(NDIlib_framesync_instance_t framesync);
// Always answers a frame (with no data when nothing arrived); free it with the matching call.
void NDIlib_framesync_capture_video(NDIlib_framesync_instance_t framesync,
                                    NDIlib_video_frame_v2_t* frame, int field_type);
void NDIlib_framesync_free_video(NDIlib_framesync_instance_t framesync,
                                 NDIlib_video_frame_v2_t* frame);
void NDIlib_framesync_capture_audio_v2(NDIlib_framesync_instance_t framesync,
                                       NDIlib_audio_frame_v2_t* frame, int sample_rate,
                                       int no_channels, int no_samples);
void NDIlib_framesync_free_audio_v2(NDIlib_framesync_instance_t framesync,
                                    NDIlib_audio_frame_v2_t* frame);
