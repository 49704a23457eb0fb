// A time service's answer: any bytes give a time or none, and only a plausible time is taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "panelui/gui/pages/page_timer_clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t seconds = -1;
    if (time_answer_parse(reinterpret_cast<const char*>(data), size, &seconds)) {
        if (seconds < 0) std::abort();
        time_plausible(seconds);
    }
    return 0;
}
