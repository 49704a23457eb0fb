// Arbitrary bytes as the programme channel's settings file: the rate read is 0 or 1 to 240.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/logic_peer/programme_rate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int rate = logic_peer::programme_rate_of(text);
    if (rate < 0 || rate > 240) abort();
    return 0;
}
