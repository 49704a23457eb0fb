// Bytes as an H.264 or HEVC elementary stream through the start-code splitter (first byte: codec
// and decoding-unit mode, second: the stream buffer size): every unit fits the buffer and the
// units add up to at most the input and the end pattern behind it; errors are runtime errors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "mediacore/decoder/input_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int codec = data[0] & 1;
    const bool decoding_units = (data[0] & 2) != 0;
    const size_t buffer_size = 16 + data[1] * 4;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    AL_TBuffer* buffer =
        AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), buffer_size, nullptr);
    size_t total = 0;
    try {
        SplitInput split(buffer_size, codec, decoding_units);
        uint8_t flags = 0;
        while (const uint32_t n = split.ReadStream(in, buffer, &flags)) {
            if (n > buffer_size) std::abort();
            total += n;
            if (total > size - 2 + split_input_end_pattern(codec).size()) std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    AL_Buffer_Destroy(buffer);
    return 0;
}
