// How many threads the software codec runs for a channel. They are slice threads: each picture is
// cut into one slice per thread and encoded by all of them at once, so a picture leaves the codec
// before the next one comes in (frame threads would hold pictures back, and the application has
// only NumB + 2 source buffers).
#pragma once

namespace vcu {

// Macroblocks per second of 1920x1080 at 60 pictures per second: the work that the default four
// threads are for.
constexpr double kBaseMacroblockRate = 120.0 * 68 * 60;
constexpr int kBaseThreads = 4;

// `configured` is PEMO_VCU_THREADS (0 when unset), `cores` the machine's online cores. A
// configured count (1 to 64) is taken as it is. Otherwise four threads serve up to 1080p60's
// macroblock rate, and larger or faster pictures get four per such share, up to the machine's
// cores less two (left to the logic, the outputs and the control program), never below four.
int soft_codec_threads(int width, int height, double fps, int cores, int configured);

}  // namespace vcu
