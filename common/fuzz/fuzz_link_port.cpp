// Feeds arbitrary bytes through a link port's receive ring and frame parser, in ring-sized pieces,
// and checks that every frame handed on carries a good sum.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/byte_ring.h"
#include "common/link_port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ByteRing ring;
    ring_init(ring);
    LinkPort port;
    link_init(
        port, &ring,
        [](LinkPort&, LinkFrame& frame) {
            if (!frame_sum_ok(frame)) abort();
        },
        nullptr);
    size_t offset = 0;
    while (offset < size) {
        while (offset < size && ring_put(ring, data[offset]) == 1)
            ++offset;
        while (link_parse(port)) {
        }
    }
    return 0;
}
