// HDR metadata files in both forms, and writing what was read.
#include "mediacore/fuzz/encoder_text_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return encoder_text_fuzz::Hdr(data, size);
}
