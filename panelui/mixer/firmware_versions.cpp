#include "panelui/mixer/firmware_versions.h"

#include "panelui/mixer/mixer_link.h"

namespace {

uint8_t g_fpga[2] = {0xFF, 0xFF};
uint8_t g_mcu[2] = {0xFF, 0xFF};

bool unread(const uint8_t* v) {
    return v[0] == 0xFF && v[1] == 0xFF;
}

void store(uint8_t* v, uint32_t answer) {
    v[0] = static_cast<uint8_t>(answer >> 8);
    v[1] = static_cast<uint8_t>(answer >> 16);
}

}  // namespace

void firmware_versions_refresh() {
    uint32_t answer = 0;
    // A version is kept only from an answer; after a time-out it stays unread and is asked for
    // again at the next refresh.
    if (unread(g_fpga) && link_request_answered_a53(106, 1, 0, 0, 0, answer)) store(g_fpga, answer);
    if (unread(g_mcu) && link_request_answered_a53(106, 3, 0, 0, 0, answer)) {
        store(g_mcu, answer);
        link_request_a53(241, 68, 0, 0, 0);
    }
}

const uint8_t* fpga_version_get() {
    return g_fpga;
}

const uint8_t* mcu_version_get() {
    return g_mcu;
}

void firmware_versions_reset() {
    g_fpga[0] = g_fpga[1] = g_mcu[0] = g_mcu[1] = 0xFF;
}
