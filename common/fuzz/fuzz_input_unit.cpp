// Feeds arbitrary units through the rule of what a channel keeps of them, under a rule whose
// payload lengths and endings the first byte picks: what is kept is a start of the unit, and kept
// again whole when given alone (it ends at the frame that ended the unit, or is the whole unit).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/input_unit.h"

namespace {

uint8_t g_mode = 0;

UnitStep rule(FrameParse result, const LinkFrame& frame) {
    if (result != FrameParse::Frame) return {(g_mode & 1) != 0, 0};
    if (frame_announced_payload(frame) > 4096) return {true, 0};
    return {false, (g_mode & 2) != 0 ? frame_announced_payload(frame) : 0u};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    g_mode = data[0];
    const uint8_t* unit = data + 1;
    const size_t length = size - 1;
    const size_t kept = input_unit_kept(unit, length, rule);
    if (kept > length) abort();
    if (input_unit_kept(unit, kept, rule) != kept) abort();
    return 0;
}
