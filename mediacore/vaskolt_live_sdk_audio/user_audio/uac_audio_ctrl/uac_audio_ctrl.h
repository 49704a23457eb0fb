// USB microphone capture.
#pragma once

class uac_audio_ctrl {
  public:
    // The one object, created on first use; never deleted.
    static uac_audio_ctrl* instance();

    // Starts the USB audio monitor thread; 0.
    int start();
};
