// A stream of LZMAT blocks from the keypad board's tools, fed in pieces whose sizes the first
// byte chooses, through a decoder that copies its input (bounded by the output it is given).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "panelui/panel/lzmat_blocks.h"

namespace {

int copying_decoder(const uint8_t* in, size_t in_length, uint8_t* out, size_t capacity,
                    size_t* out_length) {
    if (in_length > capacity) return kLzmatOutputTooSmall;
    std::memcpy(out, in, in_length);
    *out_length = in_length;
    return kLzmatOk;
}

void consume(const uint8_t* data, size_t length, void*) {
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < length; ++i)
        sink = static_cast<uint8_t>(sink + data[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    LzmatBlockStream stream;
    stream.callback_set(consume, nullptr);
    if (data[0] & 0x80) stream.decoder_set(copying_decoder);
    const size_t piece = (data[0] & 0x7F) + 1u;
    for (size_t at = 1; at < size; at += piece)
        stream.feed(data + at, std::min(piece, size - at));
    return 0;
}
