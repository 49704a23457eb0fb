// The ROI file reader and the table fill at several picture and block sizes.
#include "mediacore/fuzz/encoder_text_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return encoder_text_fuzz::Roi(data, size);
}
