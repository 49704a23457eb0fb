// The encode channel controller.
#pragma once

class EncoderCtrl {
  public:
    // The one object, created on first use; never deleted.
    static EncoderCtrl* instance();

    // Starts (or restarts) encode channel 0, the programme, on a thread of its own; 0.
    int StartMainChannel();
};
