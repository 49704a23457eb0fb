// What the running outputs of the media engine cannot take, and the words both programs refuse
// such a request with. The engine keeps these rules, since it writes the files and the streams they
// protect; the control program checks them first with the same words and relays the engine's
// refusal when only the engine knew (a request sent to the engine's own port, a recording the
// control program did not start).
//
// - A recording's file holds one picture size, one frame rate and one bit rate for its
//   programme: while it runs, no change of the programme channel's format, rate or bit rate, and
//   no change of a record channel's settings (they take effect at the next start). The same
//   settings again are no change and are taken (nothing restarts). A push and the NDI|HX output
//   take such changes (the stream pauses while the channel starts again and carries the new
//   parameter sets).
// - A running push needs a destination: while it runs, a destination list that leaves it none is
//   refused, and the push and the stored list stay as they were (switch the push off first).
#pragma once

#include <cstdint>

constexpr const char* kRecordingTakesNoChange = "Recording active! Stop first.";

constexpr const char* kPushListLeavesNone =
    "no url: the push runs and this list leaves it no destination (switch the push off first)";

// The bit rates (kbit/s) of the choices 0-5 of the programme channel, as the engine applies them.
constexpr int32_t kBitRateChoicesKbps[] = {2048, 4096, 6144, 8192, 16384, 32768};
constexpr int kBitRateChoiceCount = 6;

// The programme video a request asks for, or the one that runs.
struct ProgrammeVideo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t rate = 0;
    int32_t kbps = 0;
};

// While a recording runs: a request for the programme video that runs is taken, any other refused.
constexpr bool recording_takes(const ProgrammeVideo& running, const ProgrammeVideo& asked) {
    return running.width == asked.width && running.height == asked.height &&
           running.rate == asked.rate && running.kbps == asked.kbps;
}

// The choice whose bit rate is exactly `kbps`; -1 when none is.
constexpr int bit_rate_choice_exact(int32_t kbps) {
    for (int c = 0; c < kBitRateChoiceCount; ++c)
        if (kBitRateChoicesKbps[c] == kbps) return c;
    return -1;
}
