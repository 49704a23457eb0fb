// The dynamic-commands reader and its per-picture step on a recording sender.
#include "mediacore/fuzz/encoder_text_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return encoder_text_fuzz::Dyncmd(data, size);
}
