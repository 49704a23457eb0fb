#include "common/link_port_tools.h"

#include "common/time_util.h"

void link_send_bytes(LinkPort& port, const uint8_t* bytes, size_t length) {
    if (port.send_bytes && bytes && length > 0) port.send_bytes(bytes, length);
}

size_t link_read_until_bracket(LinkPort& port, uint8_t* buffer, size_t count, uint32_t timeout_ms) {
    if (!port.ring || !buffer) return 0;
    const uint32_t t0 = static_cast<uint32_t>(now_ms());
    size_t done = 0;
    while (done < count) {
        uint8_t byte;
        if (ring_get(*port.ring, byte)) {
            buffer[done++] = byte;
            if (byte == ']') break;
            continue;
        }
        if (elapsed_ms(t0, timeout_ms)) break;
    }
    return done;
}
