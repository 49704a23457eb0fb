/*
 * Packs a UDP sender's IPv4 address and port into one integer and unpacks it again; both
 * directions must use the same byte order.
 */
#include "common/source_key.h"

#include <cstring>

uint64_t udp_source_key(uint32_t address_network_order, uint16_t port) {
    uint8_t bytes[4];
    std::memcpy(bytes, &address_network_order, 4);
    const uint32_t word = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                          static_cast<uint32_t>(bytes[2]) << 16 |
                          static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<uint64_t>(word) | static_cast<uint64_t>(port) << 32;
}

void udp_key_address(uint64_t key, uint32_t& address_network_order, uint16_t& port) {
    // The cast drops the port, leaving bits 0-31.
    const uint32_t word = static_cast<uint32_t>(key);
    const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                              static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    std::memcpy(&address_network_order, bytes, 4);
    port = static_cast<uint16_t>(key >> 32);
}
