// NDI video packets as they come off the network into the decode path: the start-code scan and
// the video callback (delimiter removal, SPS test, level byte), with sinks that check that every
// packet handed on lies inside the received bytes and is not empty.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mediacore/inputs/ndi/ndi_rx_ctrl.h"

namespace {

const uint8_t* g_begin = nullptr;
const uint8_t* g_end = nullptr;

void check(const uint8_t* data, int length) {
    if (length <= 0 || data < g_begin || data + length > g_end) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = [] {
        NdiInputSinks& s = ndi_input_sinks();
        s.decode_allocated = [](int) { return false; };
        s.decode_alloc = [](int, int, int, int, int) { return 0; };
        s.decode_push = [](int, const uint8_t* d, int n) { check(d, n); };
        s.decode_stop = [](int) {};
        return true;
    }();
    (void)installed;
    if (size > 1 << 20) return 0;
    // An exact-size copy, so that a read past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    const uint8_t* bytes = copy.empty() ? nullptr : copy.data();
    g_begin = bytes;
    g_end = bytes + size;
    const int length = static_cast<int>(size);
    const int offset = ndi_h264_start_offset(bytes, length);
    if (offset < 0 || (size > 0 && offset >= length && offset != 0)) __builtin_trap();
    ndi_pull_decode_video(0, bytes, length, 1920, 1080, 0, 30.0f);
    if (offset < length) ndi_pull_decode_video(1, bytes + offset, length - offset, 64, 64, 0, 0);
    return 0;
}
