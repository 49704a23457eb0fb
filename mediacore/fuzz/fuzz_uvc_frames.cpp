// Camera frames of any length, short reads included, through the slot callbacks: nothing is read
// past a frame's end, an SPS allocates the decode channel once, and what reaches the decoder is a
// non-empty part of the frame that no longer begins with an access-unit delimiter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mediacore/decoder/unit_delimiter.h"
#include "mediacore/inputs/uvc/uvc_camera_ctrl.h"
#include "mediacore/inputs/uvc/uvc_video_dev.h"
#include "mediacore/runtime/logger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uvc_camera_ctrl* ctrl = [] {
        logger_set_level(5);  // no log lines
        auto* c = new uvc_camera_ctrl();
        c->enabled = 1;
        return c;
    }();
    static int allocations = 0;
    static const uint8_t* begin = nullptr;
    static const uint8_t* end = nullptr;
    // An exact-size heap copy, so that a read past the end is caught.
    std::vector<uint8_t> frame(data, data + size);
    begin = frame.data();
    end = frame.data() + frame.size();
    UvcDecoderPort port;
    port.allocated = [](int) { return false; };
    port.alloc = [](int, int, int, int, int) { ++allocations; };
    port.push = [](int, const uint8_t* unit, int length) {
        if (length <= 0 || unit < begin || unit + length > end) abort();
        if (leading_delimiter_size(unit, size_t(length)) != 0 && unit == begin) abort();
    };
    port.taken = [](int) { return uint64_t{1}; };
    ctrl->set_decoder_port(port);
    uvc_video_mode mode;
    mode.fourcc = uvc_fourcc("H264");
    mode.width = 1280;
    mode.height = 720;
    const int before = allocations;
    ctrl->slot0_frame(frame.data(), int(frame.size()), &mode);
    // At most one allocation a frame; a frame that opens with a start code and an SPS gets it.
    const bool leading_sps = size >= 8 && data[0] == 0 && data[1] == 0 && data[2] == 0 &&
                             data[3] == 1 && (data[4] & 0x1F) == 7;
    const int allocated = allocations - before;
    if (allocated > 1 || (leading_sps && allocated != 1)) abort();
    uvc2_capture_cb(frame.data(), int(frame.size()), &mode);
    uvc_buffer_starts_key_frame(frame.data(), frame.size());
    return 0;
}
