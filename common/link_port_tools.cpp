/*
 * Guards a raw send against missing parts, and gives the port's general read ']' as its end byte.
 */
#include "common/link_port_tools.h"

void link_send_bytes(LinkPort& port, const uint8_t* bytes, size_t length) {
    if (port.send_bytes && bytes && length > 0) port.send_bytes(bytes, length);
}

size_t link_read_until_bracket(LinkPort& port, uint8_t* buffer, size_t count, uint32_t timeout_ms) {
    return link_read_until(port, buffer, count, timeout_ms, ']', 0);
}
