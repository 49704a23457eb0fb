// The engine's command channel: arbitrary bytes from up to 31 senders, and from senders never
// seen before, go through the channels (their backlog when every channel owes its sender, the
// parses that follow their senders from channel to channel, and the bounds of both), the frame
// parser, the payload collection and every command handler.
// Answers are caught before the socket, the controllers do nothing, settings are saved below a
// temporary device root, and the clock is set by the input so that payload time-outs and discards
// are reached.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/time_util.h"
#include "mediacore/commands/command_channels.h"
#include "mediacore/commands/command_controllers.h"
#include "mediacore/commands/command_handlers.h"
#include "mediacore/commands/command_replies.h"
#include "mediacore/commands/command_thread.h"
#include "mediacore/fuzz/fuzz_sandbox.h"
#include "mediacore/runtime/config_ctrl.h"
#include "platform/host_paths.h"

namespace {

uint64_t g_now = 1000000;

// Idle controllers that refuse to record and run no NDI sender, so the failure answers are reached
// too.
CommandControllers quiet_controllers() {
    CommandControllers c = fuzz_idle_controllers();
    c.ndi_tx_status = [] { return 0; };
    c.start_record = [] { return RecordStart::NoDisk; };
    return c;
}

bool engine_channel_set_up() {
    std::filesystem::create_directories(fuzz_device_root() + "/run/media/udisk-mmcblk0p1/config");
    set_test_clock([] { return g_now; });
    set_test_delay([](uint32_t ms) { g_now += ms; });
    reply_header_prepare();
    reply_sink_set([](uint64_t, const uint8_t*, size_t) {});
    command_controllers() = quiet_controllers();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = engine_channel_set_up();
    (void)ready;
    config_ctrl::instance()->set_defaults();
    command_handlers_reset();
    cmd_channels_reset();
    cmd_parked_reset();
    // Pieces: a header byte (sender in bits 0-2, length in bits 3-7 times 64, plus one), a step
    // byte (bit 7: advance the clock by the low bits times 50 ms; bit 6: no pass after the piece;
    // bits 4-5: more senders), then the bytes. Sender 31 is one never seen before.
    size_t at = 0;
    uint16_t fresh = 0;
    while (at + 2 <= size) {
        const uint8_t header = data[at++];
        const uint8_t step = data[at++];
        const size_t length = std::min<size_t>(size - at, (header >> 3) * 64u + 1u);
        const int sender = (header & 7) | (step & 0x30) >> 1;
        const uint16_t port =
            static_cast<uint16_t>(sender == 31 ? 51000 + fresh++ % 10000 : 50000 + sender);
        IsrReceiveBuffer(kSourceUdp, udp_source_key(0x0100007Fu, port), data + at, length);
        at += length;
        if (step & 0x80) g_now += (step & 0x7Fu) * 50u;
        if (!(step & 0x40)) cmd_frame_parse();
    }
    g_now += 10000;
    cmd_frame_parse();
    return 0;
}
