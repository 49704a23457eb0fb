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
        // Signed: a clock ahead of real time must re-base only beyond a second, like one behind.
        const int32_t drift = static_cast<int32_t>(now - (start + ts));
        if (drift > 1000 || drift < -1000) {
            c.base = ts = now - start;
            c.count = 1;
        }
    }
    c.last = ts;
    return ts;
}
