// A QP table file in a folder, loaded into a table buffer.
#include "mediacore/fuzz/encoder_text_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return encoder_text_fuzz::QpTable(data, size);
}
