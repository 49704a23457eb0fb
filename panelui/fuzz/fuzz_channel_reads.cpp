// Bytes a PC sends after a frame, read by the channel helpers of PC utilities: the bracketed text
// and the exact payload never overrun their buffers whatever arrives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/time_util.h"
#include "panelui/remote/command_channel.h"

namespace {
void no_sleep(uint32_t) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_test_delay(no_sleep);
    command_channels_reset();
    if (size < 2) return 0;
    const size_t capacity = data[0] % 64;  // buffer sizes 0-63, small ones included
    const size_t exact = data[1] % 64;
    IsrReceiveBuffer(kSourceUdp1000, 0x0100007F, data + 2, size - 2);
    command_channel_current_set(channel_find(kSourceUdp1000, 0x0100007F));
    char text[64];
    const size_t got = channel_read_bracketed(text, capacity, 1);
    if (got) {
        if (got >= capacity || text[0] != '[' || text[got - 1] != ']' || text[got] != 0) abort();
    }
    uint8_t payload[65];
    const size_t read = channel_read_exact(payload, exact, 1);
    if (read != 0 && read != exact) abort();
    return 0;
}
