// The encode channel controller.
#pragma once

class EncoderCtrl {
  public:
    // The one object, created on first use; never deleted.
    static EncoderCtrl* instance();

    // Starts (or restarts) encode channel 0, the programme, on a thread of its own; 0 when it
    // runs, -1 when it could not be started.
    int StartMainChannel();
    // Restarts encode channel 0 with recorder channel 0's settings; 0 when it runs, else -1.
    int RestartMainChannel();
    // True while encode channel 0 runs and hands its units to the outputs.
    bool MainChannelRunning();
    // Stops channels 1-3, then starts one for each enabled input recorder channel (at most 3);
    // 0 when every one of them runs, else -1.
    int RestartLayers();
    // Stops encode channels 1-3; channel 0 keeps running.
    void StopEncode();
};
