// The decode channel controller.
#pragma once

class DecoderCtrl {
  public:
    // The one object, created on first use; never deleted.
    static DecoderCtrl* instance();

    // Makes both channel packet queues active; 0.
    int StartQueues();
};
