// The key that tells one UDP sender of command frames from another.
#pragma once

#include <cstdint>

// The address bytes in network order read as a little-endian word in bits 0-31, the port (host
// order) in bits 32-47. Spelled out byte by byte, so the key is the same on any host.
uint64_t udp_source_key(uint32_t address_network_order, uint16_t port);
// The other way round, for sending.
void udp_key_address(uint64_t key, uint32_t& address_network_order, uint16_t& port);
