// Playback of received audio into the logic.
#pragma once

class audio_play_ctrl {
  public:
    // The one object, created on first use; never deleted.
    static audio_play_ctrl* instance();

    // Starts the three playback queues and their threads; 0.
    int start();
};
