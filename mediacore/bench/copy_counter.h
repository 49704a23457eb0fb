// Counts what the whole bench process copies and sends, by standing in front of the C library's
// memcpy/memmove (also the fortified entry points the Debian libraries call) and send/sendto/
// sendmsg. Copies below a size floor (headers, small bookkeeping) are not counted, so the figure
// is the media payload moved in user space by us, librtmp and libavformat alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace copy_counter {
constexpr size_t kFloorBytes = 1024;
uint64_t bytes_copied();  // copies of at least kFloorBytes
uint64_t send_calls();    // send, sendto, sendmsg on any socket
}  // namespace copy_counter
