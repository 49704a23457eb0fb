// Fuzzes the storing of a captured NDI video frame: the input is one captured frame (for H.264, a
// packet header and the unit). The slot must stay inside the frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mediacore/outputs/ndi/ndi_dev.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    // An exact-size copy, so that a read past the frame is caught.
    auto* frame_data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(frame_data, data, size);
    for (int color_index : {1, 5}) {
        NDIlib_video_frame_v2_t frame;
        frame.FourCC = kNdiFourccH264;
        frame.xres = 1280;
        frame.yres = 1;
        frame.p_data = frame_data;
        frame.data_size_in_bytes = static_cast<int>(size);
        frame.line_stride_in_bytes = static_cast<int>(size);
        frame.frame_rate_N = size ? data[0] : 0;
        frame.frame_rate_D = size > 1 ? data[1] : 0;
        NdiDevVideoSlot slot;
        ndi_dev_fill_video_slot(slot, frame, color_index);
        if (slot.size < 0 || slot.data < frame_data || slot.data + slot.size > frame_data + size)
            std::abort();
        if (slot.size > 0) {
            volatile uint8_t sum = 0;
            for (int32_t i = 0; i < slot.size; ++i)
                sum = sum + slot.data[i];
        }
    }
    std::free(frame_data);
    return 0;
}
