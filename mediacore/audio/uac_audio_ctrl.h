// USB microphone capture.
#pragma once

#include <atomic>
#include <cstdint>

class uac_audio_ctrl {
  public:
    // The one object, created on first use; never deleted.
    static uac_audio_ctrl* instance();

    // Starts the USB audio monitor thread; 0.
    int start();

    // Set by the camera commands, read by the monitor thread: 1 = capture the input's microphone.
    std::atomic<uint8_t> capture_request{0};
    std::atomic<int32_t> input_index{0};
};
