// LinkPort steps for update and test tools that nothing in the programs calls: bytes straight to
// the transport, and a read of raw bytes that ends at ']'. Same thread rules as link_port.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/link_port.h"

// Hands the bytes to the port's byte sender as they are (no frame, no sum).
void link_send_bytes(LinkPort& port, const uint8_t* bytes, size_t length);

// Takes raw bytes from the port's ring until `count` are read, a ']' has been taken (it is kept
// in the buffer and counted), or `timeout_ms` has passed since the call. It polls the ring without
// sleeping, for a reply that is known to follow at once. Returns the number read.
size_t link_read_until_bracket(LinkPort& port, uint8_t* buffer, size_t count, uint32_t timeout_ms);
