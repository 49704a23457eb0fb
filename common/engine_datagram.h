// The largest datagram the engine's command port takes whole: what one of its empty channels
// holds. The control program sends each request (frame and payload) as one datagram up to it, so
// that it never counts, between two datagrams, as a sender in the middle of a frame.
#pragma once

#include <cstddef>

constexpr size_t kEngineDatagramMax = 8191;
