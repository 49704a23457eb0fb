// The USB camera input controller.
#pragma once

#include <atomic>
#include <cstdint>

class uvc_camera_ctrl {
  public:
    // The one object, created on first use; never deleted.
    static uvc_camera_ctrl* instance();

    // Starts the camera thread; 0.
    int start();

    // Set by the camera commands, read by the camera thread: 1 = capture the input's camera.
    std::atomic<uint8_t> enabled{0};
    std::atomic<int32_t> input_index{0};
    // Set by the camera thread while a camera is captured.
    std::atomic<uint8_t> streaming{0};
};
