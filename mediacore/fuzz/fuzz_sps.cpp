// Reads one NAL unit as an H.264 and as an H.265 sequence parameter set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "mediacore/outputs/media/sps_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int codec : {kSpsH264, kSpsH265}) {
        int width = 0, height = 0, rate = 0;
        if (sps_read_geometry(codec, data, size, &width, &height, &rate) &&
            (width <= 0 || height <= 0 || rate < 0))
            abort();
    }
    return 0;
}
