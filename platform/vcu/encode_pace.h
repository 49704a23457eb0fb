// A ceiling on the stand-in encoder's speed, so that tests on any machine can run an encode
// channel at a rate its encoder cannot keep: `PEMO_VCU_MAX_FPS` (pictures per second, 0.1 to
// 1000; unset, 0 or anything else: as fast as the machine allows). Each encoder's worker waits
// before a picture until a picture's time of that rate has passed since the one before; a worker
// that is late anyway starts at once and never encodes a burst to catch up.
#pragma once

#include <chrono>

// The ceiling from the environment, pictures per second; 0 when there is none.
double AL_SoftCodec_MaxRate();

class EncodePace {
  public:
    explicit EncodePace(double max_rate);
    // Returns when the next picture may be encoded (at once without a ceiling).
    void wait();

  private:
    std::chrono::steady_clock::duration period_{};
    std::chrono::steady_clock::time_point next_{};
};
