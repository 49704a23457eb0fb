// The encode channel controller.
#pragma once

class EncoderCtrl {
  public:
    // The one object, created on first use; never deleted.
    static EncoderCtrl* instance();

    // Starts (or restarts) encode channel 0, the programme, on a thread of its own; 0.
    int StartMainChannel();
    // Restarts encode channel 0 with recorder channel 0's settings.
    void RestartMainChannel();
    // Stops channels 1-3, then starts one for each enabled input recorder channel (at most 3).
    void RestartLayers();
    // Stops encode channels 1-3; channel 0 keeps running.
    void StopEncode();
};
