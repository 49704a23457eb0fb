// What the mixer peer writes into the incoming ring: frames and payload answers of any shape go
// through the link parser and the answer handler, which updates the settings records. The clock
// is virtual, so payload waits cost nothing.
#include <cstddef>
#include <cstdint>

#include "common/byte_ring.h"
#include "common/link_port.h"
#include "common/virtual_clock.h"
#include "panelui/mixer/a53_link_handler.h"
#include "panelui/settings/settings_defaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VirtualClock clock;
    static ByteRing ring;
    settings_defaults();
    ring_init(ring);
    LinkPort port;
    link_init(port, &ring, a53_link_handler, nullptr);
    size_t offset = 0;
    while (offset < size) {
        while (offset < size && ring_put(ring, data[offset]) == 1)
            ++offset;
        while (link_parse(port)) {
        }
    }
    return 0;
}
