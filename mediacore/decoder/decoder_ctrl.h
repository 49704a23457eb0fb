// The decode channel controller.
#pragma once

class DecoderCtrl {
  public:
    // The one object, created on first use; never deleted.
    static DecoderCtrl* instance();

    // Makes both channel packet queues active; 0.
    int StartQueues();
    // Stops the decode channel of input 0 or 1.
    void DecodeStop(int index);
};
