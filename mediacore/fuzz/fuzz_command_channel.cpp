// The engine's command channel: arbitrary bytes from a UDP sender and from the local pipe go
// through the receive rings, the frame parser and every handler they reach. The controllers are
// doubles that do nothing; answers are caught before the socket.
#include <cstddef>
#include <cstdint>

#include "common/time_util.h"
#include "mediacore/commands/command_channels.h"
#include "mediacore/commands/command_controllers.h"
#include "mediacore/commands/command_handlers.h"
#include "mediacore/commands/command_replies.h"
#include "mediacore/commands/command_thread.h"
#include "mediacore/fuzz/fuzz_sandbox.h"
#include "mediacore/runtime/config_ctrl.h"

namespace {

bool channel_set_up() {
    fuzz_device_root();
    config_ctrl::instance()->set_defaults();
    reply_header_prepare();
    set_test_delay([](uint32_t) {});
    reply_sink_set([](uint64_t, const uint8_t*, size_t) {});
    command_controllers() = fuzz_idle_controllers();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = channel_set_up();
    (void)ready;
    cmd_channels_reset();
    command_handlers_reset();
    // The first byte picks the sender; the rest arrives in pieces of up to 1152 bytes, the
    // largest datagram, with a parse after each.
    if (size == 0) return 0;
    const uint32_t type = (data[0] & 1) ? kSourcePipe : kSourceUdp;
    const uint64_t key = 0x7F000001ull | (uint64_t{41000u + (data[0] >> 1)} << 32);
    for (size_t at = 1; at < size; at += 1152) {
        const size_t piece = size - at < 1152 ? size - at : 1152;
        IsrReceiveBuffer(type, key, data + at, piece);
        cmd_frame_parse();
    }
    cmd_frame_parse();
    return 0;
}
