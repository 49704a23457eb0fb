// One USB camera captured through V4L2 (over the ops table of platform/v4l2): opened, set to the
// chosen format, size and rate, three memory-mapped buffers streamed, and a capture thread that
// hands each filled buffer to the frame callback and queues it again.
//
// The camera controller's thread creates and destroys a device; the callback runs on the capture
// thread, in the mapped buffer (no copy), and must finish or copy before it returns. The capture
// thread ends on its own on a 2.55 s silence or an error, leaving `stop_reason` and `stopped`
// for the owner, who then destroys the device; uvc_video_uninit joins the thread before the
// buffers are unmapped. Messages are console lines.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "mediacore/inputs/uvc/uvc_camera_types.h"

struct v4lBuf {
    void* start = nullptr;
    size_t length = 0;
};

enum UvcStopReason : int {
    kUvcNotStopped = 0,
    kUvcSelectTimeout = 1,
    kUvcSelectFailed = 2,  // also: no descriptor
    kUvcReadFailed = 3,
    kUvcDescriptorClosed = 4,
};

enum UvcOpenResult : int {
    kUvcOpenOk = 1,
    kUvcOpenFailed = 0,
    kUvcCannotStat = -2,
    kUvcNoDevice = -3,
};

enum UvcSetupResult : int { kUvcSetupOk = 1, kUvcSetupFailed = 0, kUvcSetupRefused = -1 };

constexpr int kUvcDeviceKindUsb = 2;
constexpr unsigned kUvcBufferCount = 3;

struct videoDev {
    int fd = -1;
    uvc_camera_slot slot;
    uvc_video_mode mode;
    uint32_t buf_type = 0;  // 1 single-plane, 9 multi-plane capture
    v4lBuf* buffers = nullptr;
    unsigned buffer_count = 0;
    std::atomic<uint8_t> capture_enabled{1};
    std::atomic<uint8_t> capture_held{0};
    std::atomic<uint8_t> running{0};
    std::atomic<uint8_t> wait_key_frame{0};
    uvc_frame_callback callback = nullptr;
    uint32_t frames_counted = 0;
    std::atomic<int> stop_reason{kUvcNotStopped};
    std::atomic<bool> stopped{false};  // the capture thread has ended on its own
    int64_t last_rate_ms = 0;
    std::thread thread;
    int device_kind = kUvcDeviceKindUsb;
};

// A running capture of the slot's camera in the mode, or none (reported) when it cannot start.
videoDev* uvc_capture_create(const uvc_camera_slot& slot, const uvc_video_mode& mode,
                             uvc_frame_callback callback);
void uvc_capture_destroy(videoDev* dev);

int uvc_video_init(videoDev* dev);
void uvc_video_uninit(videoDev* dev);
int open_input_video_dev(videoDev* dev);
int init_input_video_dev(videoDev* dev);
int read_frame_input_video_dev(videoDev* dev);
void uvc_loop_capture_video(videoDev* dev);

// Operations nothing in the engine calls.
bool uvc_video_is_running(const videoDev* dev);
void uvc_video_enable_capture(videoDev* dev);
// Holds capture; an H.264 device then passes frames on only from the next key frame.
void uvc_video_hold_capture(videoDev* dev);
void uvc_video_set_held(videoDev* dev, bool held);
// Stops the stream, unmaps and closes without joining a thread (none may be running).
void uvc_video_close(videoDev* dev);
// Whether a buffer begins a key frame: 00 00 00 01 and a NAL type (low four bits) 5, 7 or 8.
bool uvc_buffer_starts_key_frame(const uint8_t* data, size_t length);
