// The second pass over a two-pass log: batches, their analysis and the per-picture fill.
#include "mediacore/fuzz/encoder_text_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return encoder_text_fuzz::TwoPassLog(data, size);
}
