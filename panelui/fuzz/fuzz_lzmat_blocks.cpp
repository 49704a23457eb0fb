// A stream of LZMAT blocks from the keypad board's tools, fed in pieces whose sizes the first
// byte chooses, through the real decoder; and the same bytes decoded as one compressed block into
// an output whose capacity the second byte chooses. Neither may read or write past a buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "panelui/panel/lzmat_blocks.h"
#include "panelui/panel/lzmat_decode.h"

namespace {

void consume(const uint8_t* data, size_t length, void*) {
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < length; ++i)
        sink = static_cast<uint8_t>(sink + data[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    LzmatBlockStream stream;
    stream.callback_set(consume, nullptr);
    const size_t piece = (data[0] & 0x7F) + 1u;
    for (size_t at = 2; at < size; at += piece)
        stream.feed(data + at, std::min(piece, size - at));

    // Exactly sized buffers, so the sanitizer sees any byte beyond them.
    const size_t capacity = data[1] & 0x80 ? kLzmatBlockMax : data[1];
    std::vector<uint8_t> in(data + 2, data + size);
    std::vector<uint8_t> out(capacity);
    size_t produced = 0;
    lzmat_decode(in.data(), in.size(), out.data(), out.size(), &produced);
    if (produced > capacity) __builtin_trap();
    return 0;
}
