#include "mediacore/outputs/rtmp/rtmp_audio_clock.h"

uint32_t rtmp_audio_clock_step(RtmpAudioClock& c, uint32_t now, uint32_t start) {
    uint32_t ts;
    if (c.base == 0) {
        c.base = now - start;
        ts = c.base;
        c.count += 1;
    } else {
        ts = c.base + static_cast<uint32_t>((static_cast<uint64_t>(c.count) * 1024u) / 48u);
        c.count += 1;
        // Signed. Frames arrive on time but sound can be lost before it reaches the push: a clock
        // behind is taken up as soon as it lags by more than a few frames, so a loss leaves a gap
        // of its own length and picture and sound stay together (waiting for a whole second made
        // the sound up to a second late, then jumped). A clock ahead (frames handed over in a
        // burst) re-bases only beyond a second.
        const int32_t drift = static_cast<int32_t>(now - (start + ts));
        if (drift > kRtmpAudioMaxLagMs || drift < -kRtmpAudioMaxLeadMs) {
            c.base = ts = now - start;
            c.count = 1;
        }
    }
    c.last = ts;
    return ts;
}
