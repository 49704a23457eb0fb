// The USB camera input controller.
//
// While `enabled` (set by the camera command with `input_index`), the camera thread looks every
// 3 s for USB video devices below the device root, probes each new one for its modes, chooses one
// (uvc_camera_get_adjust_fmt_v2) and captures it (mediacore/inputs/uvc/uvc_video_dev.h). The first
// camera (slot 0) feeds the input's decode channel when it delivers H.264, its units in the form
// the channel takes (mediacore/decoder/unit_delimiter.h); a second (slot 1) is captured and only
// logged. A capture that stopped (silence or an error) is destroyed at the end
// of a pass and started again at the next; an unplugged camera's capture is destroyed; disabling
// the input frees both slots and clears `streaming`.
//
// Threads: the camera thread (start) is the only one that creates and destroys captures; the
// frame callbacks run on the capture threads; the command thread writes `enabled` and
// `input_index` and reads `streaming`. The decoder port is set before start.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mediacore/inputs/uvc/uvc_camera_types.h"

struct videoDev;

// How slot 0's H.264 reaches the input's decode channel.
struct UvcDecoderPort {
    std::function<bool(int input)> allocated;
    std::function<void(int input, int width, int height, int fps, int level)> alloc;
    std::function<void(int input, const uint8_t* data, int length)> push;  // copies the data
    // Units of the input the decoder took since its channel was allocated.
    std::function<uint64_t(int input)> taken;
};

class uvc_camera_ctrl {
  public:
    // The one object of the engine, created on first use; never deleted.
    static uvc_camera_ctrl* instance();

    uvc_camera_ctrl();
    ~uvc_camera_ctrl();  // stops the thread and every capture
    uvc_camera_ctrl(const uvc_camera_ctrl&) = delete;
    uvc_camera_ctrl& operator=(const uvc_camera_ctrl&) = delete;

    // Starts the camera thread; 0 (-1 when it already runs).
    int start();
    // Ends the thread and every capture (the engine never stops it).
    void stop();

    // Set by the camera commands, read by the camera thread: 1 = capture the input's camera.
    std::atomic<uint8_t> enabled{0};
    std::atomic<int32_t> input_index{0};
    // Set once the decoder takes slot 0's units (its pictures reach the decoder), cleared while
    // it takes none, when slot 0's capture ends or the input is disabled.
    std::atomic<uint8_t> streaming{0};

    void set_decoder_port(const UvcDecoderPort& port);
    void set_scan_period(std::chrono::milliseconds period) { period_ = period; }
    // One pass of the camera thread (its body; tests call it directly).
    void camera_pass();
    // The device number of a slot (-1 free) and whether it has a capture, for tests and status.
    int slot_device(int slot) const;
    bool slot_capturing(int slot) const;
    // The camera of slot 0 delivered a frame (the slot-0 callback).
    void slot0_frame(const uint8_t* data, int length, const uvc_video_mode* mode);

  private:
    void camera_thread();
    void free_slot(int slot, const char* why);

    std::mutex lock_;  // the thread's 3 s wait; nothing signals it but stop()
    std::condition_variable wake_;
    uvc_camera_slot slots_[2];
    videoDev* devs_[2] = {nullptr, nullptr};
    std::atomic<int> slot_fps_[2];
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::chrono::milliseconds period_{3000};
    std::vector<std::pair<int, bool>> listed_;  // the devices and capture flags logged last
    mutable std::mutex port_lock_;
    UvcDecoderPort port_;
};

// The USB video device numbers below "/sys/bus/usb/devices": per USB device the smallest videoN
// under its video4linux folder, N below 128, in directory order.
std::vector<int> uvc_scan_video_devices();
struct UvcFoundDevice {
    int number;
    std::string usb_name;  // the USB device's folder name ("1-1")
};
std::vector<UvcFoundDevice> uvc_scan_usb_video();
// Probes slot.path into the slot's mode table (H264, MJPG, YUYV modes of at least 10 fps, wider
// than high); false when the device cannot be probed.
bool uvc_probe_device(uvc_camera_slot* slot);
// The mode to capture, or -1 when none takes part.
int uvc_camera_get_adjust_fmt_v2(const uvc_camera_slot& slot);

// The slot callbacks.
void uvc1_capture_cb(const uint8_t* data, int length, const uvc_video_mode* mode);
void uvc2_capture_cb(const uint8_t* data, int length, const uvc_video_mode* mode);
// Prints the stop reason of a capture that stopped (nothing in the engine calls it).
void uvc_camera_video_found_err(const videoDev* dev);
