// Feeds datagrams (each behind a 2-byte big-endian length) into the chunk link's receive store,
// taking every filed payload out with udp_recv_poll after each one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "mediacore/outputs/udp/udp_chunk_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
    udp_recv_reset();
    static uint8_t payload[kUdpChunkPayload + 64];
    size_t pos = 0;
    while (pos + 2 <= size) {
        const size_t length = (size_t{data[pos]} << 8) | data[pos + 1];
        pos += 2;
        const size_t n = length < size - pos ? length : size - pos;
        const int filed = udp_recv_file(data + pos, n);
        pos += n;
        int got;
        while ((got = udp_recv_poll(payload)) > 0)
            if (got > kUdpChunkPayload) abort();
        if (filed < 0) break;  // the receive thread would end here
    }
    return 0;
}
